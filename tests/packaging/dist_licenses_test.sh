#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The licence folder of the Windows zip, the programs' own licence and the
# libraries' texts gathered from this machine's packages: each text is there,
# whole, with CRLF line ends for Notepad.
#   dist_licenses_test.sh DIST_LICENSES_SCRIPT LZO_SOURCE_PARENT
set -u
script=$1 lzo_parent=$2
out=$PWD/licenses
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$out"
"$script" "$out" "$lzo_parent" || { echo "FAIL: the script failed"; exit 1; }

# file | texts it must hold (separated by ;)
cases=(
  'Varkel4.txt|either version 2 of the License, or;GNU GENERAL PUBLIC LICENSE;Version 2, June 1991;END OF TERMS AND CONDITIONS'
  'LZO.txt|Oberhumer;GNU GENERAL PUBLIC LICENSE;Version 2, June 1991;END OF TERMS AND CONDITIONS'
  'GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION;Version 3.1;No Weakening of GCC Copyleft;Version 3, 29 June 2007;END OF TERMS AND CONDITIONS'
  'winpthreads.txt|Files: mingw-w64-libraries/winpthreads/*;License: expat;Permission is hereby granted;Lockless Inc.'
  'stb.txt|stb_image;Files: *;public-domain or Expat'
  'libdeflate.txt|libdeflate;Eric Biggers;Permission is hereby granted'
  'libjpeg-turbo.txt|Independent JPEG Group;libjpeg-turbo'
  'libpng.txt|libpng;Glenn Randers-Pehrson'
  'zlib.txt|Jean-loup Gailly;Mark Adler'
  'LICENSES.txt|Varkel4.txt;LZO.txt;GCC-runtime.txt;winpthreads.txt;stb.txt;libdeflate.txt;libjpeg-turbo.txt;libpng.txt;zlib.txt'
)
for c in "${cases[@]}"; do
    file=$out/${c%%|*}
    if [[ ! -s $file ]]; then
        fail "${c%%|*} is missing or empty"
        continue
    fi
    IFS=';' read -r -a texts <<<"${c#*|}"
    for t in "${texts[@]}"; do
        grep -qF -- "$t" "$file" || fail "${c%%|*} lacks \"$t\""
    done
    if grep -vq $'\r$' "$file"; then
        fail "${c%%|*} has lines without CRLF"
    fi
done
# Only the thread library's own paragraphs, not its test suite's.
grep -q tests_pthread "$out/winpthreads.txt" && fail "winpthreads.txt holds the test suite's terms"
[[ $(ls "$out" | wc -l) == 10 ]] || fail "other files in the folder: $(ls "$out")"

[[ $failures == 0 ]] && echo "licence texts ok" || echo "$failures failures"
[[ $failures == 0 ]]
