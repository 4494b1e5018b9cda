#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Entry decoder benchmark (not a test): records that share one compressed
# block. RECORDS files in folders of their own all point at one LZO block that
# expands to MIB MiB (default 64 records, 1024 MiB: a 4 MiB block asking for
# 64 GiB of decompression). Measures `varkel4-cli test` of it (goal: about
# the time of decompressing the block once, not once per record) and its
# peak memory (goal: one block's output plus the workers' first buffers), and
# `varkel4-cli extract --allow-shared-data` of a smaller one
# (EXTRACT_RECORDS x EXTRACT_MIB, default 8 x 128), whose written files must
# all equal the block. Then the overlap bomb (OVERLAP_RECORDS x OVERLAP_MIB,
# default 48 x 64: about 300 KB of archive for 3 GiB of output): time and
# bytes written by a plain extract (goal: the block once, the other records
# refused) and by one with --allow-shared-data (every copy).
#   tools/bench/decoder_bench.sh [BUILD]
# Variables: OUT (default build/bench/decoder), RECORDS, MIB, EXTRACT_RECORDS,
# EXTRACT_MIB, OVERLAP_RECORDS, OVERLAP_MIB.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench/decoder}
records=${RECORDS:-64}
mib=${MIB:-1024}
extract_records=${EXTRACT_RECORDS:-8}
extract_mib=${EXTRACT_MIB:-128}
overlap_records=${OVERLAP_RECORDS:-48}
overlap_mib=${OVERLAP_MIB:-64}
cli=$build/cli/varkel4-cli
make_tool=$build/tools/bench/extract_make
for tool in "$cli" "$make_tool" /usr/bin/time; do
  if [ ! -x "$tool" ]; then
    echo "decoder_bench: $tool missing; build first (make native)" >&2
    exit 2
  fi
done
mkdir -p "$out"
export XDG_CACHE_HOME=$out/cache

# Runs a command, fails the benchmark when it fails (exits above $allowed,
# default 0), and prints its wall time and peak memory.
measure() {
  local what=$1 rc=0
  shift
  /usr/bin/time -f "%e %M" -o "$out/time" "$@" >"$out/log" 2>&1 || rc=$?
  if [ "$rc" -gt "${allowed:-0}" ]; then
    echo "decoder_bench: $what failed:" >&2
    cat "$out/log" >&2
    exit 1
  fi
  # time puts a line of its own before the figures when the command failed.
  read -r seconds kib < <(tail -n 1 "$out/time")
  printf '%-44s %8.2f s %8d MiB peak\n' "$what" "$seconds" $((kib / 1024))
}

"$make_tool" block "$out/block.cpk" "$records" "$mib"
"$make_tool" block "$out/small.cpk" "$extract_records" "$extract_mib"
printf 'block archive: %d bytes\n' "$(stat -c %s "$out/block.cpk")"
measure "test, $records records x $mib MiB" "$cli" test --no-cache "$out/block.cpk"
rm -rf "$out/x"
measure "extract, $extract_records records x $extract_mib MiB" \
  "$cli" extract --no-cache --allow-shared-data -o "$out/x" "$out/small.cpk"
first=$out/x/d0/f.bin
for ((i = 1; i < extract_records; i++)); do
  cmp -s "$first" "$out/x/d$i/f.bin" || { echo "decoder_bench: d$i/f.bin differs" >&2; exit 1; }
done
[ "$(stat -c %s "$first")" -eq $((extract_mib << 20)) ] || { echo "decoder_bench: wrong size" >&2; exit 1; }
rm -rf "$out/x"
echo "decoder_bench: every extracted file equals the block"

# The overlap bomb: refused after its first record (exit 1: the others
# fail), or written as copies when asked for.
"$make_tool" block "$out/overlap.cpk" "$overlap_records" "$overlap_mib"
printf 'overlap archive: %d bytes, %d records on one block of %d MiB\n' \
  "$(stat -c %s "$out/overlap.cpk")" "$overlap_records" "$overlap_mib"
rm -rf "$out/x"
allowed=1 measure "extract, overlap bomb" "$cli" extract --no-cache -o "$out/x" "$out/overlap.cpk"
printf '%-44s %8d bytes written (%s)\n' "" "$(du -sb "$out/x" | cut -f1)" "$(tail -n 1 "$out/log")"
rm -rf "$out/x"
measure "extract --allow-shared-data, overlap bomb" \
  "$cli" extract --no-cache --allow-shared-data -o "$out/x" "$out/overlap.cpk"
printf '%-44s %8d bytes written (%s)\n' "" "$(du -sb "$out/x" | cut -f1)" "$(tail -n 1 "$out/log")"
rm -rf "$out/x"
