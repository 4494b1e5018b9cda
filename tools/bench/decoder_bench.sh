#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Entry decoder benchmark (not a test): records that share one compressed
# block. RECORDS files in folders of their own all point at one LZO block that
# expands to MIB MiB (default 64 records, 1024 MiB: a 4 MiB block asking for
# 64 GiB of decompression). Measures `varkel4-cli test` of it (goal: about
# the time of decompressing the block once, not once per record) and its
# peak memory (goal: one block's output plus the workers' first buffers), and
# `varkel4-cli extract` of a smaller one (EXTRACT_RECORDS x EXTRACT_MIB,
# default 8 x 128), whose written files must all equal the block.
#   tools/bench/decoder_bench.sh [BUILD]
# Variables: OUT (default build/bench/decoder), RECORDS, MIB, EXTRACT_RECORDS,
# EXTRACT_MIB.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench/decoder}
records=${RECORDS:-64}
mib=${MIB:-1024}
extract_records=${EXTRACT_RECORDS:-8}
extract_mib=${EXTRACT_MIB:-128}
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

# Runs a command, fails the benchmark when it fails, and prints its wall
# time and peak memory.
measure() {
  local what=$1
  shift
  if ! /usr/bin/time -f "%e %M" -o "$out/time" "$@" >"$out/log" 2>&1; then
    echo "decoder_bench: $what failed:" >&2
    cat "$out/log" >&2
    exit 1
  fi
  read -r seconds kib <"$out/time"
  printf '%-44s %8.2f s %8d MiB peak\n' "$what" "$seconds" $((kib / 1024))
}

"$make_tool" block "$out/block.cpk" "$records" "$mib"
"$make_tool" block "$out/small.cpk" "$extract_records" "$extract_mib"
printf 'block archive: %d bytes\n' "$(stat -c %s "$out/block.cpk")"
measure "test, $records records x $mib MiB" "$cli" test --no-cache "$out/block.cpk"
rm -rf "$out/x"
measure "extract, $extract_records records x $extract_mib MiB" \
  "$cli" extract --no-cache -o "$out/x" "$out/small.cpk"
first=$out/x/d0/f.bin
for ((i = 1; i < extract_records; i++)); do
  cmp -s "$first" "$out/x/d$i/f.bin" || { echo "decoder_bench: d$i/f.bin differs" >&2; exit 1; }
done
[ "$(stat -c %s "$first")" -eq $((extract_mib << 20)) ] || { echo "decoder_bench: wrong size" >&2; exit 1; }
rm -rf "$out/x"
echo "decoder_bench: every extracted file equals the block"
