#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Browser benchmark (not a test): the real window under Wine on an archive of
# 100,000 entries, run from the 64-bit Windows build. Times (fastest of
# REPEAT, ms, each until the list has painted) for opening the archive,
# entering folders of 300, 3,000 and 30,000 files, sorting the 30,000 rows
# by each column, narrowing them with the filter and listing 100,000 find
# results; the process's memory at the empty start and with the archive open.
# Goals: entering 30,000 files, sorting them and the find each within 2x of
# entering 300; opening within 1 s; memory at most 64 MiB above the start.
#   tools/bench/browser_bench.sh [BUILD]
# Variables: OUT (default build/bench), REPEAT (default 5), WINEPREFIX_DIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/win64}
out=${OUT:-$root/build/bench}
repeat=${REPEAT:-5}
prefix=${WINEPREFIX_DIR:-$root/build/wineprefix}
tool=$build/tools/bench/browser_bench.exe
if [ ! -f "$tool" ]; then
  echo "browser_bench: $tool missing; build first (make win64)" >&2
  exit 2
fi
work=$out/browser
mkdir -p "$work"
work=$(cd "$work" && pwd)
# Wine sees the Unix root as drive Z:.
winwork="Z:${work//\//\\}"

raw=$work/figures.txt
(cd "$work" && xvfb-run -a -s "-screen 0 1280x1024x24" \
   "$root/cmake/wine-run.sh" --prefix="$prefix" "$tool" "$winwork" "$repeat") >"$raw"

figure() { awk -v k="$1" '$1 == k { print $2 }' "$raw"; }
report=$out/browser.txt
{
  echo "browser_bench $(date -u +%Y-%m-%dT%H:%M:%SZ) under $(/usr/lib/wine/wine64 --version 2>/dev/null || echo wine)," \
       "$(nproc) cores (shared), fastest of $repeat"
  echo
  base=$(figure enter_300)
  printf '%-34s %10s %8s\n' "step" "ms" "x enter_300"
  for k in open_100k_first open_100k_cached enter_300 enter_3000 enter_30000 \
           sort_30000_name sort_30000_size sort_30000_packed sort_30000_type \
           filter_30000 find_100k select_all_100k; do
    awk -v k="$k" -v v="$(figure "$k")" -v b="$base" \
      'BEGIN { printf "%-34s %10.1f %8.2f\n", k, v, (b > 0 ? v / b : 0) }'
  done
  echo "find results listed: $(figure find_rows)"
  echo
  for k in enter_30000 sort_30000_name sort_30000_size sort_30000_packed sort_30000_type find_100k; do
    awk -v k="$k" -v v="$(figure "$k")" -v b="$base" \
      'BEGIN { printf "goal %-22s <= 2 x enter_300: %s\n", k, (v <= 2 * b ? "met" : "MISSED") }'
  done
  awk -v v="$(figure open_100k_first)" -v c="$(figure open_100k_cached)" \
    'BEGIN { printf "goal open 100,000 entries <= 1 s: first open (parse, cache written) %s, later opens (cache) %s\n",
             (v <= 1000 ? "met" : "MISSED"), (c <= 1000 ? "met" : "MISSED") }'
  echo
  for k in empty open end; do
    awk -v k="$k" -v c="$(figure memory_${k}_committed_mib)" -v w="$(figure memory_${k}_working_set_mib)" \
      'BEGIN { printf "memory %-6s committed %6.1f MiB, working set %6.1f MiB\n", k, c, w }'
  done
  awk -v e="$(figure memory_empty_committed_mib)" -v o="$(figure memory_end_committed_mib)" \
    'BEGIN { printf "goal memory <= 64 MiB above the empty start: +%.1f MiB, %s\n", o - e, (o - e <= 64 ? "met" : "MISSED") }'
} | tee "$report"
echo "report: $report"
