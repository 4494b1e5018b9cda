#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a test program from an empty folder and fails when the program leaves
# anything there, or in the temp folder and home it was given:
#   run-leaving-nothing.sh [--private-home] FOLDER -- program [args...]
# FOLDER is made afresh (whatever an earlier run left goes first); a report
# the program is asked for belongs outside it (e.g. ../report.xml).
# --private-home points HOME, XDG_CACHE_HOME and TMPDIR into folders of their
# own next to FOLDER, watched the same way: a POSIX program that writes into
# the user's home, cache or temp folder and does not clean up fails. (Windows
# programs under Wine keep the prefix's own, which other tests share.)
set -uo pipefail

private_home=0
while [ $# -gt 0 ]; do
  case "$1" in
    --private-home) private_home=1; shift ;;
    --) shift; break ;;
    -*) echo "run-leaving-nothing: unknown option $1" >&2; exit 2 ;;
    *) folder=$1; shift ;;
  esac
done
if [ -z "${folder:-}" ] || [ $# -lt 1 ]; then
  echo "usage: $0 [--private-home] FOLDER -- program [args...]" >&2
  exit 2
fi

watched=("$folder")
if [ $private_home = 1 ]; then
  watched+=("$folder.home" "$folder.tmp")
fi
for dir in "${watched[@]}"; do
  rm -rf -- "$dir"
  mkdir -p -- "$dir" || exit 2
done
if [ $private_home = 1 ]; then
  export HOME=$folder.home
  unset XDG_CACHE_HOME
  export TMPDIR=$folder.tmp
fi

(cd "$folder" && "$@")
rc=$?

left=0
for dir in "${watched[@]}"; do
  if [ -n "$(ls -A -- "$dir")" ]; then
    echo "run-leaving-nothing: the program left this in $dir:" >&2
    (cd "$dir" && find . -mindepth 1 | sort | head -n 40) >&2
    left=1
  fi
done
for dir in "${watched[@]}"; do
  chmod -R u+rwx -- "$dir" 2>/dev/null
  rm -rf -- "$dir"
done
if [ $rc != 0 ]; then
  exit $rc
fi
exit $left
