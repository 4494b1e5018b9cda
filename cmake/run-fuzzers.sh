#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every libFuzzer target of a fuzz build for a bounded time.
#   run-fuzzers.sh <fuzzer dir> <seed corpus root> <work dir> <total seconds> [status file]
# The total time is split evenly across the targets. A target's seeds come
# from <seed corpus root>/<name>/ (or the name without "fuzz_"); new inputs go
# to a copy under <work dir>, so the committed seeds stay as they are (and a
# later run with the same work dir goes on from what earlier runs found).
# Seeds longer than the target's input limit (which the target prints when
# VARKEL_FUZZ_PRINT_LIMIT is set) are left out: the target would pass over
# them. Crash inputs are kept in <work dir>/artifacts/. Exit status 1 when any
# target found a problem. Undefined behaviour counts as a crash (the targets
# are built with -fno-sanitize-recover=all).
set -uo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 <fuzzer dir> <seed corpus root> <work dir> <total seconds> [status file]" >&2
  exit 2
fi
fuzzdir=$1 seeds=$2 work=$3 total=$4 status=${5:-/dev/null}

targets=()
if [ -d "$fuzzdir" ]; then
  while IFS= read -r f; do targets+=("$f"); done < <(find "$fuzzdir" -maxdepth 1 -type f -perm -u+x | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzzers: no fuzz targets in $fuzzdir" | tee "$status"
  exit 1
fi

per=$(( total / ${#targets[@]} ))
[ "$per" -ge 1 ] || per=1
mkdir -p "$work/artifacts"
failed=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus=$work/corpus/$name
  mkdir -p "$corpus"
  limit=$(VARKEL_FUZZ_PRINT_LIMIT=1 "$t" 2>/dev/null | head -n 1)
  [[ "$limit" =~ ^[0-9]+$ ]] || limit=1048576
  dropped=0
  for seed in "$seeds/$name" "$seeds/${name#fuzz_}"; do
    [ -d "$seed" ] || continue
    while IFS= read -r -d '' f; do
      if [ "$(stat -L -c %s "$f")" -gt "$limit" ]; then
        dropped=$((dropped + 1))
      else
        cp -L "$f" "$corpus/$(basename "$f")" 2>/dev/null || true
      fi
    done < <(find -L "$seed" -maxdepth 1 -type f -print0)
  done
  [ "$dropped" -eq 0 ] || echo "   ($dropped seeds longer than the $limit-byte limit of $name left out)"
  echo "== fuzzing $name for ${per}s"
  log=$work/$name.log
  if "$t" -max_total_time="$per" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/$name-" "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | tail -n 2
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' | tail -n 1)
    [ -z "$runs" ] || echo "   about $(( runs / per )) inputs per second"
  else
    echo "!! $name failed; last lines of $log:"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -eq 0 ]; then
  echo "${#targets[@]} fuzz targets ran ${per}s each, no crashes" > "$status"
  exit 0
fi
{
  echo "${#failed[@]} of ${#targets[@]} fuzz targets failed (inputs in $work/artifacts)"
  printf '  %s\n' "${failed[@]}"
} > "$status"
cat "$status"
exit 1
