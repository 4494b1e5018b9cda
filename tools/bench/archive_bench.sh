#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Archive opening benchmark (not a test). In one run, side by side:
#   1. a version-3 archive of 32,767 entries: parse of the container vs load
#      of the index cache (goal: the cache at least 10x faster);
#   2. the version-4 scan of a ~1 GiB archive vs `cat FILE >/dev/null` on the
#      same file, page cache warm for both (goal: within 2x of cat);
#   3. hostile tables, whose cost must follow the file's size: 128,000 and
#      256,000 all-zero records (as many sibling folders named "*"; goal:
#      128,000 under a second), 128,000 files each in a folder that never
#      comes, 32,000 folders placed late at the bottom of a chain 64,000
#      deep, 32,000 distinct extensions, and 4,000 / 10,000
#      records sharing one 65,000-byte name (goal: peak memory and cache file
#      a small multiple of the archive);
#   4. chains of folders 20,000 and 100,000 deep: the parse, and
#      `varkel4-cli list` / `list --json` written to /dev/null (goal: time
#      in proportion to the output, which holds every path in full, and peak
#      memory a few MiB above the tree, whatever the depth).
#   5. the automatic choice of the names' code page for a version-3 archive
#      of 32,767 entries with GBK names, beside its parse (goal: the choice
#      under a tenth of the parse).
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
cli=$build/cli/varkel4-cli
for tool in "$make_tool" "$open_tool" "$cli"; do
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

  read -r _ parse_min parse_med nodes _ < <("$open_tool" parse "$v3" "$repeat")
  read -r _ cache_min cache_med _ _ < <("$open_tool" cache "$v3" "$repeat")
  echo "1. version 3, $(( nodes - 1 )) entries, $(stat -c %s "$v3") bytes (fastest / median of $repeat, ms)"
  printf '   parse of the container   %10.2f %10.2f\n' "$parse_min" "$parse_med"
  printf '   load of the index cache  %10.2f %10.2f\n' "$cache_min" "$cache_med"
  awk -v p="$parse_min" -v c="$cache_min" \
    'BEGIN { r = c > 0 ? p / c : 0; printf "   cache speed-up           %10.1fx  (goal >= 10x: %s)\n", r, (r >= 10 ? "met" : "MISSED") }'
  echo

  cat "$v4" >/dev/null # warm the page cache
  cat_ms=$(fastest_ms cat "$v4")
  read -r _ scan_min scan_med nodes4 _ < <("$open_tool" parse "$v4" "$repeat")
  echo "2. version 4, $(( nodes4 - 1 )) entries found by the scan, $(stat -c %s "$v4") bytes (fastest, ms)"
  printf '   cat FILE >/dev/null      %10d\n' "$cat_ms"
  printf '   scan (parse, no cache)   %10.2f   (median %.2f)\n' "$scan_min" "$scan_med"
  awk -v s="$scan_min" -v c="$cat_ms" \
    'BEGIN { r = c > 0 ? s / c : 0; printf "   scan / cat               %10.2fx  (goal <= 2x: %s)\n", r, (r <= 2 ? "met" : "MISSED") }'
  echo

  echo "3. hostile tables (fastest of $repeat, ms; peak memory of the process, MiB)"
  for n in 128000 256000; do
    f=$out/zeros-$n.cpk
    [ -f "$f" ] || "$make_tool" zeros "$f" "$n"
    read -r _ ms _ nodes rss < <("$open_tool" parse "$f" "$repeat")
    printf '   %6d sibling folders "*"   %10.2f ms  %6.1f MiB%s\n' "$n" "$ms" "$(echo "$rss / 1024" | bc -l)" \
      "$( [ "$n" = 128000 ] && awk -v m="$ms" 'BEGIN { printf "  (goal < 1000 ms: %s)", (m < 1000 ? "met" : "MISSED") }')"
  done
  f=$out/parents-128000.cpk
  [ -f "$f" ] || "$make_tool" parents "$f" 128000
  read -r _ ms _ _ rss < <("$open_tool" parse "$f" "$repeat")
  printf '   128000 missing folders      %10.2f ms  %6.1f MiB\n' "$ms" "$(echo "$rss / 1024" | bc -l)"
  f=$out/deep-128000.cpk
  [ -f "$f" ] || "$make_tool" deep "$f" 128000
  read -r _ ms _ _ rss < <("$open_tool" parse "$f" "$repeat")
  printf '   32000 late folders, deep    %10.2f ms  %6.1f MiB\n' "$ms" "$(echo "$rss / 1024" | bc -l)"
  f=$out/types-32000.cpk
  [ -f "$f" ] || "$make_tool" types "$f" 32000
  read -r _ ms _ _ rss < <("$open_tool" parse "$f" "$repeat")
  printf '    32000 distinct extensions  %10.2f ms  %6.1f MiB\n' "$ms" "$(echo "$rss / 1024" | bc -l)"
  for n in 4000 10000; do
    f=$out/shared-$n.cpk
    [ -f "$f" ] || "$make_tool" shared "$f" "$n"
    size=$(stat -c %s "$f")
    rm -rf "$XDG_CACHE_HOME/Varkel4"
    read -r _ ms _ _ rss < <("$open_tool" parse "$f" "$repeat")
    "$open_tool" cache "$f" 1 >/dev/null
    cache=$(find "$XDG_CACHE_HOME/Varkel4" -name 'shared-*' -printf '%s\n' | head -n 1)
    printf '   %6d records, one name    %10.2f ms  %6.1f MiB  archive %d B, cache %d B (%.1fx)\n' \
      "$n" "$ms" "$(echo "$rss / 1024" | bc -l)" "$size" "${cache:-0}" "$(echo "${cache:-0} / $size" | bc -l)"
  done
  echo

  echo "4. deep chains of folders (one run each: seconds, peak memory of the process in MiB, output)"
  for depth in 20000 100000; do
    f=$out/chain-$depth.cpk
    [ -f "$f" ] || "$make_tool" bare-chain "$f" "$depth"
    read -r _ ms _ _ rss < <("$open_tool" parse "$f" 1)
    printf '   %6d deep, parse          %8.2f s  %6.1f MiB\n' "$depth" "$(echo "$ms / 1000" | bc -l)" \
      "$(echo "$rss / 1024" | bc -l)"
    for mode in list "list --json"; do
      # shellcheck disable=SC2086
      bytes=$(/usr/bin/time -o "$out/time.txt" -f '%e %M' "$cli" $mode --no-cache "$f" | wc -c) ||
        { echo "archive_bench: $cli $mode $f failed" >&2; exit 1; }
      read -r secs kib <"$out/time.txt"
      printf '   %6d deep, %-12s   %8.2f s  %6.1f MiB  output %d MB\n' "$depth" "$mode" "$secs" \
        "$(echo "$kib / 1024" | bc -l)" "$(( bytes / 1000000 ))"
    done
  done

  gbk=$out/many-gbk.cpk
  [ -f "$gbk" ] || "$make_tool" v3gbk "$gbk"
  read -r _ gparse_min _ gnodes _ < <("$open_tool" parse "$gbk" "$repeat")
  read -r _ names_min names_med _ chosen < <("$open_tool" names "$gbk" "$repeat")
  echo
  echo "5. names' code page, version 3, $(( gnodes - 1 )) entries with GBK names (fastest / median of $repeat, ms)"
  printf '   parse of the container   %10.2f\n' "$gparse_min"
  printf '   choice of the code page  %10.2f %10.2f   (chose %s)\n' "$names_min" "$names_med" "$chosen"
  awk -v p="$gparse_min" -v n="$names_min" \
    'BEGIN { printf "   choice / parse           %10.3f   (goal < 0.1: %s)\n", (p > 0 ? n / p : 0), (p > 0 && n / p < 0.1 ? "met" : "MISSED") }'
} | tee "$report"
echo "report: $report"
