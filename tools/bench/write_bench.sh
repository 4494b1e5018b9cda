#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Small files under Wine (not a test): 3,000 small files extracted by the
# engine with 1 and 8 workers against a plain CreateFileW / WriteFile /
# CloseHandle loop that writes the same names and sizes, all in one process
# on a local disk (write_bench.exe of the 64-bit Windows build). Under Wine
# every system call is a round trip to the single-threaded wineserver, so the
# calls a file costs decide.
# Goal: extraction <= 1.2 x the plain loop.
#   tools/bench/write_bench.sh [BUILD]
# Variables: OUT (default build/bench), FILES (default 3000), REPEAT (default
# 3), WINEPREFIX_DIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/win64}
out=${OUT:-$root/build/bench}
files=${FILES:-3000}
repeat=${REPEAT:-3}
prefix=${WINEPREFIX_DIR:-$root/build/wineprefix}
native=${NATIVE:-$root/build/native}
tool=$build/tools/bench/write_bench.exe
cli=$native/cli/varkel4-cli
for f in "$tool" "$cli"; do
  if [ ! -f "$f" ]; then
    echo "write_bench: $f missing; build first (make native win64)" >&2
    exit 2
  fi
done
work=$out/write
mkdir -p "$work"
work=$(cd "$work" && pwd)

# 3,000 small files of 100 bytes to 8 KiB in 30 folders.
src=$work/src
archive=$work/small3000.cpk
if [ ! -f "$archive" ]; then
  rm -rf "$src"
  for i in $(seq 0 $((files - 1))); do
    folder=$src/f$((i % 30))
    mkdir -p "$folder"
    head -c $((100 + (i * 2711) % 8092)) /usr/share/common-licenses/GPL-2 > "$folder/file$i.txt"
  done
  "$cli" pack "$src" "$archive" > /dev/null
fi
# Wine sees the Unix root as drive Z:.
win() { echo "Z:${1//\//\\}"; }

raw=$work/figures.txt
"$root/cmake/wine-run.sh" --prefix="$prefix" "$tool" "$(win "$archive")" "$(win "$work/run")" \
  "$repeat" > "$raw"
figure() { awk -v k="$1" '$1 == k { print $2 }' "$raw"; }
report=$out/write.txt
{
  echo "write_bench $(date -u +%Y-%m-%dT%H:%M:%SZ) under $(/usr/lib/wine/wine64 --version 2>/dev/null || echo wine)," \
       "$(nproc) cores (shared), fastest of $repeat, $(figure files) files"
  printf '%-44s %10s ms\n' "CreateFileW/WriteFile/CloseHandle loop" "$(figure loop)" \
    "extract -j 1" "$(figure extract_j1)" "extract -j 8" "$(figure extract_j8)"
  awk -v l="$(figure loop)" -v a="$(figure extract_j1)" -v b="$(figure extract_j8)" 'BEGIN {
    printf "extract -j 1 / loop = %.2f  (goal <= 1.20)\n", a / l
    printf "extract -j 8 / loop = %.2f  (goal <= 1.20)\n", b / l }'
} | tee "$report"
