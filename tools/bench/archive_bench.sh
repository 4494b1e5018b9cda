#!/usr/bin/env bash
# Archive opening benchmark (not a test). In one run, side by side:
#   1. a version-3 archive of 32,767 entries: parse of the container vs load
#      of the index cache (goal: the cache at least 10x faster);
#   2. the version-4 scan of a ~1 GiB archive vs `cat FILE >/dev/null` on the
#      same file, page cache warm for both (goal: within 2x of cat).
# Uses the native build (BUILD, default build/native); writes the archives,
# the cache and the report under build/bench/ (OUT).
#   tools/bench/archive_bench.sh [BUILD]
# Variables: OUT, MIB (size of the version-4 archive, default 1024),
#            REPEAT (timed runs per figure, default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench}
mib=${MIB:-1024}
repeat=${REPEAT:-5}
make_tool=$build/tools/bench/archive_make
open_tool=$build/tools/bench/archive_open
for tool in "$make_tool" "$open_tool"; do
  if [ ! -x "$tool" ]; then
    echo "archive_bench: $tool missing; build first (make native)" >&2
    exit 2
  fi
done
mkdir -p "$out"
# Each run gets a fresh cache folder of its own, never the user's.
export XDG_CACHE_HOME=$out/cache
rm -rf "$XDG_CACHE_HOME"
mkdir -p "$XDG_CACHE_HOME"

v3=$out/many-v3.cpk
v4=$out/big-v4.cpk
[ -f "$v3" ] || "$make_tool" v3many "$v3"
if [ ! -f "$v4" ] || [ "$(stat -c %s "$v4")" -lt $(( mib * 1000 * 1000 )) ]; then
  "$make_tool" v4big "$v4" "$mib"
fi

# Fastest of REPEAT runs of a command, in milliseconds.
fastest_ms() {
  local best=
  for _ in $(seq "$repeat"); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

report=$out/report.txt
{
  echo "archive_bench $(date -u +%Y-%m-%dT%H:%M:%SZ) on $(nproc) cores"
  echo

  read -r _ parse_min parse_med nodes < <("$open_tool" parse "$v3" "$repeat")
  read -r _ cache_min cache_med _ < <("$open_tool" cache "$v3" "$repeat")
  echo "1. version 3, $(( nodes - 1 )) entries, $(stat -c %s "$v3") bytes (fastest / median of $repeat, ms)"
  printf '   parse of the container   %10.2f %10.2f\n' "$parse_min" "$parse_med"
  printf '   load of the index cache  %10.2f %10.2f\n' "$cache_min" "$cache_med"
  awk -v p="$parse_min" -v c="$cache_min" \
    'BEGIN { r = c > 0 ? p / c : 0; printf "   cache speed-up           %10.1fx  (goal >= 10x: %s)\n", r, (r >= 10 ? "met" : "MISSED") }'
  echo

  cat "$v4" >/dev/null # warm the page cache
  cat_ms=$(fastest_ms cat "$v4")
  read -r _ scan_min scan_med nodes4 < <("$open_tool" parse "$v4" "$repeat")
  echo "2. version 4, $(( nodes4 - 1 )) entries found by the scan, $(stat -c %s "$v4") bytes (fastest, ms)"
  printf '   cat FILE >/dev/null      %10d\n' "$cat_ms"
  printf '   scan (parse, no cache)   %10.2f   (median %.2f)\n' "$scan_min" "$scan_med"
  awk -v s="$scan_min" -v c="$cat_ms" \
    'BEGIN { r = c > 0 ? s / c : 0; printf "   scan / cat               %10.2fx  (goal <= 2x: %s)\n", r, (r <= 2 ? "met" : "MISSED") }'
} | tee "$report"
echo "report: $report"
