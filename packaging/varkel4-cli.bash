# bash completion for varkel4-cli                          -*- shell-script -*-
#
# Commands, their options, archive files (.cpk, .smp) and, after an archive
# given to extract, the paths inside it.

# One line per command: the command, then its options. An option that takes
# a value is written OPTION=KIND, KIND being "dir" (a folder), "-" (any word,
# nothing to offer) or the words it accepts separated by "|". A test compares
# these lines with `varkel4-cli --help`.
_varkel4_cli_table='
list --no-cache --json
extract --skip-existing --no-cache -o=dir
info --no-cache
test --no-cache
pack
'
_varkel4_cli_global='--help --version'

# Files that look like archives, and folders to walk into.
_varkel4_cli_archives() {
    local IFS=$'\n'
    COMPREPLY+=($(compgen -d -- "$1"))
    COMPREPLY+=($(compgen -f -X '!*.[cC][pP][kK]' -- "$1"))
    COMPREPLY+=($(compgen -f -X '!*.[sS][mM][pP]' -- "$1"))
}

# The entry paths of an archive that start with $2, as `list` prints them; a
# folder gets a trailing "/" so that its contents can follow.
_varkel4_cli_entries() {
    local archive=$1 cur=$2 path kind
    [[ -f $archive ]] || return
    # One level at a time: the entries of the folder that $cur is in.
    while IFS=$'\t' read -r path _ _ kind; do
        [[ $path == "$cur"* && ${path:${#cur}} != */* ]] || continue
        [[ $kind == folder ]] && path+=/
        COMPREPLY+=("$path")
    done < <(varkel4-cli list "$archive" 2>/dev/null)
    # A folder is completed without the space, so its contents can follow.
    if ((${#COMPREPLY[@]} != 1)) || [[ ${COMPREPLY[0]} == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

_varkel4_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$' \t\n' line spec option kind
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

    local command=${COMP_WORDS[1]} specs= known=0
    while read -r line; do
        [[ -n $line && ${line%% *} == "$command" ]] || continue
        known=1
        specs=${line#"$command"}
    done <<<"$_varkel4_cli_table"
    ((known)) || return

    # The value of an option that takes one.
    for spec in $specs; do
        [[ $spec == *=* && ${spec%%=*} == "$prev" ]] || continue
        kind=${spec#*=}
        case $kind in
            dir) compopt -o filenames 2>/dev/null
                 local IFS=$'\n'
                 COMPREPLY=($(compgen -d -- "$cur")) ;;
            -) ;;
            *) COMPREPLY=($(compgen -W "${kind//|/ }" -- "$cur")) ;;
        esac
        return
    done

    # Which argument this is, not counting options and their values.
    local i word position=0 archive= optionsDone=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!optionsDone)) && [[ $word == -?* ]]; then
            [[ $word == -- ]] && optionsDone=1
            for spec in $specs; do
                [[ $spec == *=* && ${spec%%=*} == "$word" ]] && ((i++))
            done
            continue
        fi
        ((position == 0)) && archive=$word
        ((position++))
    done

    if ((!optionsDone)) && [[ $cur == -* ]]; then
        local options=
        for spec in $specs; do options+=" ${spec%%=*}"; done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    compopt -o filenames 2>/dev/null
    case $command in
        pack)
            if ((position == 0)); then
                local IFS=$'\n'
                COMPREPLY=($(compgen -d -- "$cur"))
            elif ((position == 1)); then
                _varkel4_cli_archives "$cur"
            fi ;;
        extract)
            if ((position == 0)); then
                _varkel4_cli_archives "$cur"
            else
                compopt +o filenames 2>/dev/null
                _varkel4_cli_entries "${archive/#\~/$HOME}" "$cur"
            fi ;;
        *)
            ((position == 0)) && _varkel4_cli_archives "$cur" ;;
    esac
} &&
    complete -F _varkel4_cli varkel4-cli
