#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the bash completion of varkel4-cli offers at each place of a command
# line, in a scratch folder of archives, other files and folders.
#   completion_test.sh COMPLETION_SCRIPT VARKEL4_CLI
set -u
completion=$(realpath "$1")
cli=$(realpath "$2")

scratch=$PWD/completion
rm -rf "$scratch" && mkdir -p "$scratch/tree/movie/intro" "$scratch/Dir" "$scratch/-dash"
cd "$scratch" || exit 1
: > a.cpk; : > B.CPK; : > voice.SMP; : > notes.txt; : > Dir/inner.cpk
printf x > tree/movie/intro/op.bik; printf y > tree/movie/ed.bik; printf z > tree/readme.txt
"$cli" pack tree demo.cpk >/dev/null || { echo "FAIL: cannot pack the demo archive"; exit 1; }

# The entry completion asks the program on the PATH, as an installed one would.
PATH=$(dirname "$cli"):$PATH
source "$completion"

# Completes the last word of the line; prints the offered words sorted.
offered() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1 COMP_POINT=${#1}
    COMPREPLY=()
    _varkel4_cli 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# line to complete | words offered
cases=(
  'varkel4-cli |cat diff extract grep info list pack test'
  'varkel4-cli ex|extract'
  'varkel4-cli -|--help --version'
  'varkel4-cli list --|--encoding --json --no-cache'
  'varkel4-cli extract --s|--skip-existing'
  'varkel4-cli list |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli info D|Dir'
  'varkel4-cli test Dir/|Dir/inner.cpk'
  'varkel4-cli list a.cpk |'
  'varkel4-cli list --no-cache |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli info -- -|-dash'
  'varkel4-cli extract -o |-dash Dir tree'
  'varkel4-cli extract -o Dir |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli extract -o Dir demo.cpk |movie/ readme.txt'
  'varkel4-cli extract demo.cpk m|movie/'
  'varkel4-cli extract demo.cpk movie/|movie/ed.bik movie/intro/'
  'varkel4-cli extract demo.cpk movie/intro/|movie/intro/op.bik'
  'varkel4-cli extract missing.cpk |'
  'varkel4-cli pack |-dash Dir tree'
  'varkel4-cli pack tree |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli pack tree out.cpk |'
  'varkel4-cli frob |'
)

# cat: a value from a word list, and an archive followed by one entry.
cases+=(
  'varkel4-cli cat --encoding |auto big5 gbk raw shift-jis sjis utf-8'
  'varkel4-cli cat --encoding u|utf-8'
  'varkel4-cli cat --encoding big5 |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli cat demo.cpk --encoding gbk movie/|movie/ed.bik movie/intro/'
  'varkel4-cli cat demo.cpk readme.txt |'
)

# grep: the pattern comes first, then the archive and its entries; diff
# takes two archives.
cases+=(
  'varkel4-cli grep |'
  'varkel4-cli grep -F x |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli grep x demo.cpk movie/|movie/ed.bik movie/intro/'
  'varkel4-cli grep -i x demo.cpk movie/ed.bik r|readme.txt'
  'varkel4-cli diff a.cpk |-dash B.CPK Dir a.cpk demo.cpk tree voice.SMP'
  'varkel4-cli diff a.cpk demo.cpk |'
)

failures=0
for c in "${cases[@]}"; do
    line=${c%%|*} expected=${c#*|}
    got=$(offered "$line")
    if [[ $got == "$expected" ]]; then
        echo "ok   '$line' -> $got"
    else
        echo "FAIL '$line'"
        echo "     expected: $expected"
        echo "     offered:  $got"
        failures=$((failures + 1))
    fi
done

# A FIFO in the archive's place offers nothing, at once: neither the script
# nor the program it asks may wait for a writer (ten seconds and it failed).
mkfifo Dir/pipe.cpk
got=$(timeout 10 bash -c "source '$completion'; $(declare -f offered); \
      offered 'varkel4-cli extract Dir/pipe.cpk '") || got="(no answer: $?)"
if [[ -n $got ]]; then
    echo "FAIL: an archive that is a FIFO offered: $got"
    failures=$((failures + 1))
fi
# Opened for reading and writing (which never waits), the FIFO lets a reader
# still waiting in it go.
: 1<>Dir/pipe.cpk
rm -f Dir/pipe.cpk

# Installed the way bash-completion finds it, the function is bound.
if [[ $(complete -p varkel4-cli 2>/dev/null) != 'complete -F _varkel4_cli varkel4-cli' ]]; then
    echo "FAIL: varkel4-cli is not bound to the completion function"
    failures=$((failures + 1))
fi
echo "$failures of $((${#cases[@]} + 2)) cases failed"
[[ $failures == 0 ]]
