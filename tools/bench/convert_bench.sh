#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# PNG conversion benchmark (not a test): `extract --convert png` and
# `cat --convert png` of hostile and of honest archives, wall time and peak
# memory of each run.
#   bombs     a PNG of 16384 x 16384 named bomb.dds (deflated zeros, then LZO)
#             and an RLE TGA of 16384 x 16384, in an archive of some 50 KB:
#             goal: refused at once, a few MiB of memory
#   shared    four records in four folders on the TGA's one block, written
#             with --allow-shared-data where the program has it: the same
#   textures  16 honest 1024 x 1024 textures (8 DXT1 DDS, 8 32-bit TGA):
#             goal: a fifth of the time the stb writer took, PNGs no larger
#   tools/bench/convert_bench.sh [BUILD [BEFORE_CLI]]
# With BEFORE_CLI (a varkel4-cli of an earlier build) each run is measured
# with it too, for a before/after table. Variables: OUT (default
# build/bench/convert), J (workers, default: one per core).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
before=${2:-}
out=${OUT:-$root/build/bench/convert}
cli=$build/cli/varkel4-cli
make_tool=$build/tools/bench/convert_make
for tool in "$cli" "$make_tool" /usr/bin/time ${before:+"$before"}; do
  if [ ! -x "$tool" ]; then
    echo "convert_bench: $tool missing; build first (make native)" >&2
    exit 2
  fi
done
mkdir -p "$out"
export XDG_CACHE_HOME=$out/cache
jobs=${J:+-j$J}

for kind in bombs shared textures; do
  [ -f "$out/$kind.cpk" ] || "$make_tool" "$kind" "$out/$kind.cpk"
done

# measure LABEL CLI ARGS...: wall time, peak memory and what the PNGs take.
measure() {
  local label=$1 program=$2
  shift 2
  rm -rf "$out/x"
  /usr/bin/time -f "%e %M" -o "$out/time" "$program" "$@" >"$out/stdout" 2>"$out/log" || true
  read -r seconds kib < <(tail -n 1 "$out/time")
  local pngs=0
  [ -d "$out/x" ] && pngs=$(find "$out/x" -name '*.png' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  [ -s "$out/stdout" ] && [ ! -d "$out/x" ] && pngs=$(stat -c %s "$out/stdout")
  printf '%-34s %8.2f s %7d MiB %12d bytes of PNG\n' "$label" "$seconds" $((kib / 1024)) "$pngs"
  rm -rf "$out/x"
}

run_all() {
  local tag=$1 program=$2 shared=
  # The shared block's records are all written where the program can be
  # told to (by default they are refused as overlapping).
  "$program" extract --help 2>&1 | grep -q -- --allow-shared-data && shared=--allow-shared-data
  for kind in bombs shared textures; do
    measure "$tag extract $kind" "$program" extract --no-cache $jobs --convert png \
      $([ $kind = shared ] && echo $shared) -o "$out/x" "$out/$kind.cpk"
  done
  measure "$tag cat bomb.dds" "$program" cat --no-cache --convert png "$out/bombs.cpk" bomb.dds
  measure "$tag cat tex/t0.tga" "$program" cat --no-cache --convert png "$out/textures.cpk" tex/t0.tga
}

printf 'archives: bombs %d bytes, shared %d bytes, textures %d bytes\n' \
  "$(stat -c %s "$out/bombs.cpk")" "$(stat -c %s "$out/shared.cpk")" "$(stat -c %s "$out/textures.cpk")"
[ -n "$before" ] && run_all before "$before"
run_all after "$cli"
