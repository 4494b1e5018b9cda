# SPDX-License-Identifier: GPL-2.0-or-later
# bash completion for varkel4-cli                          -*- shell-script -*-
#
# Commands, their options, archive files (.cpk, .smp) and the paths inside
# the archive a command was given.

# One line per command: the command, its options, ":", then what each of its
# arguments is, in order (the last one repeats when it ends in "..."). An
# option that takes a value is written OPTION=KIND. A KIND is
#   archive  a .cpk or .smp file     entry  a path inside the archive argument
#   dir      a folder                -      anything; nothing to offer
#   or the words it accepts, separated by "|".
# A test compares these lines with `varkel4-cli --help`.
_varkel4_cli_table='
list --no-cache --json --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw : archive
extract --skip-existing --allow-shared-data --no-cache --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw -j=- -o=dir --convert=png : archive entry...
info --no-cache --json --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw : archive entry...
test --no-cache --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw -j=- : archive
cat --no-cache --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw --convert=png : archive entry
grep -F -i -l -c -a -n --no-cache --json --encoding=auto|gbk|big5|shift-jis|sjis|utf-8|raw -j=- : - archive entry...
diff --no-cache --json -j=- : archive archive
pack : dir archive
'
_varkel4_cli_global='--help --version'

# Adds to COMPREPLY what KIND offers for the word CUR; ARCHIVE is the
# command's archive argument, for "entry".
_varkel4_cli_offer() {
    local kind=$1 cur=$2 archive=$3 IFS=$'\n' path size packed type
    case $kind in
        archive)
            compopt -o filenames 2>/dev/null
            COMPREPLY+=($(compgen -d -- "$cur"))
            COMPREPLY+=($(compgen -f -X '!*.[cC][pP][kK]' -- "$cur"))
            COMPREPLY+=($(compgen -f -X '!*.[sS][mM][pP]' -- "$cur")) ;;
        dir)
            compopt -o filenames 2>/dev/null
            COMPREPLY+=($(compgen -d -- "$cur")) ;;
        entry)
            archive=${archive/#\~/$HOME}
            [[ -f $archive ]] || return
            # One level at a time: the entries of the folder $cur is in, as
            # `list` prints them; a folder with a "/" for its contents.
            while IFS=$'\t' read -r path size packed type; do
                [[ $path == "$cur"* && ${path:${#cur}} != */* ]] || continue
                [[ $type == folder ]] && path+=/
                COMPREPLY+=("$path")
            done < <(varkel4-cli list "$archive" 2>/dev/null)
            if ((${#COMPREPLY[@]} != 1)) || [[ ${COMPREPLY[0]} == */ ]]; then
                compopt -o nospace 2>/dev/null
            fi ;;
        -) ;;
        *)
            COMPREPLY+=($(compgen -W "${kind//|/$'\n'}" -- "$cur")) ;;
    esac
}

_varkel4_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$' \t\n' line
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$_varkel4_cli_global" -- "$cur"))
        else
            local commands=
            while read -r line; do
                [[ -n $line ]] && commands+=" ${line%% *}"
            done <<<"$_varkel4_cli_table"
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local command=${COMP_WORDS[1]} options= arguments= known=0
    while read -r line; do
        [[ -n $line && ${line%% *} == "$command" ]] || continue
        known=1
        line=${line#"$command"}
        options=${line%%:*}
        arguments=${line#*:}
    done <<<"$_varkel4_cli_table"
    ((known)) || return

    local opt
    # The value of an option that takes one.
    for opt in $options; do
        if [[ $opt == *=* && ${opt%%=*} == "$prev" ]]; then
            _varkel4_cli_offer "${opt#*=}" "$cur" ""
            return
        fi
    done

    # Which argument this is, not counting options and their values.
    local i word position=0 archive= optionsDone=0 kinds=($arguments)
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!optionsDone)) && [[ $word == -?* ]]; then
            [[ $word == -- ]] && optionsDone=1
            for opt in $options; do
                [[ $opt == *=* && ${opt%%=*} == "$word" ]] && ((i++))
            done
            continue
        fi
        # The archive that "entry" completes in: the first argument of the
        # kind "archive".
        [[ -z $archive && ${kinds[position]} == archive ]] && archive=$word
        ((position++))
    done

    if ((!optionsDone)) && [[ $cur == -* ]]; then
        local names=
        for opt in $options; do names+=" ${opt%%=*}"; done
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        return
    fi

    local kind=
    if ((position < ${#kinds[@]})); then
        kind=${kinds[position]}
    elif ((${#kinds[@]})) && [[ ${kinds[-1]} == *... ]]; then
        kind=${kinds[-1]}
    fi
    [[ -n $kind ]] && _varkel4_cli_offer "${kind%...}" "$cur" "$archive"
} &&
    complete -F _varkel4_cli varkel4-cli
