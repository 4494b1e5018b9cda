#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time.
#   run-fuzzers.sh <fuzzer dir> <seed corpus root> <work dir> <total seconds> [status file]
# The total time is split evenly across the targets. A target's seeds come
# from <seed corpus root>/<name>/ (or the name without "fuzz_"); new inputs go
# to a copy under <work dir>, so the committed seeds stay as they are. Crash
# inputs are kept in <work dir>/artifacts/. Exit status 1 when any target found
# a problem.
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
  for seed in "$seeds/$name" "$seeds/${name#fuzz_}"; do
    if [ -d "$seed" ]; then cp -r "$seed"/. "$corpus"/ 2>/dev/null || true; fi
  done
  echo "== fuzzing $name for ${per}s"
  log=$work/$name.log
  if "$t" -max_total_time="$per" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/$name-" "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | tail -n 2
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
