#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Extraction benchmark (not a test). Builds a mixed archive from files of this
# machine (compressible ones from /usr/lib and /usr/share/doc, LZO-compressed
# by `varkel4-cli pack`; media-like incompressible ones named .bik/.mp3,
# stored), the same bytes as one lzop payload plus plain stored files, and a
# zip of the same tree; and an archive of 32,767 small real files with its
# zip. Then measures in one run, page cache warm, fastest of REPEAT runs each:
#   1. varkel4-cli extract (one worker per core) vs cp -r of the stored files
#      + lzop -x of the compressed payload;
#   2. varkel4-cli test vs lzop -t of the payload;
#   3. unzip and 7z x of the zip;
#   4. the 32,767 small files: varkel4-cli extract vs unzip;
#   5. extract and test with 1, 2, 4 and 8 workers, and extract -j 2 on two
#      cores only (taskset), against the same baselines;
#   6. peak memory (/usr/bin/time -v) of extract and test, 8 and 1 workers.
#   7. a chain of 2,100 folders, each inside the one before, against 2,100
#      folders side by side (one small file in each).
#   8. two chains of 4,000 folders with 20,000 one-byte files alternating
#      between their bottoms: extract against test of the same archive.
#   9. the system calls one small file costs (strace -c of extract -j 1).
# Goals on 8 cores (scaled with fewer): extract <= 0.3 x (cp + lzop), test
# <= 0.15 x lzop -t, small files <= 0.18 x unzip at -j 8 and <= 1.0 x at
# -j 1, the chain <= 5 x the siblings; on 2 cores <= 1.2 x, 1.0 x, 1.0 x;
# peak memory <= 256 MiB; every extracted tree byte-identical to the source.
#   tools/bench/extract_bench.sh [BUILD]
# Variables: OUT (default build/bench/extract), MIB (total payload, default
# 880), MEDIA_MIB (incompressible part, default 300), SMALL (small files,
# default 32767), REPEAT (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench/extract}
mib=${MIB:-880}
media_mib=${MEDIA_MIB:-300}
repeat=${REPEAT:-3}
small_count=${SMALL:-32767}
cli=$build/cli/varkel4-cli
# Debian's 7zip package installs the program as 7zz.
sevenzip=$(command -v 7z || command -v 7zz || echo 7z)
for tool in "$cli" lzop zip unzip "$sevenzip" /usr/bin/time taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "extract_bench: $tool missing (the CLI comes from: make native)" >&2
    exit 2
  fi
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
export XDG_CACHE_HOME=$out/cache
mkdir -p "$XDG_CACHE_HOME"

src=$out/src
archive=$out/bench.cpk
# ---------------------------------------------------------------- payload
if [ ! -f "$out/src.done" ]; then
  rm -rf "$src" && mkdir -p "$src/lib" "$src/media"
  limit=$(( (mib - media_mib) * 1024 * 1024 ))
  # Compressible: regular files of /usr/share/doc and /usr/lib below 64 MiB,
  # hard-linked (same file system) or copied, keeping their relative paths.
  # Names with characters outside the usual set are left out.
  total=0
  while IFS= read -r -d '' f; do
    size=$(stat -c %s "$f")
    [ $(( total + size )) -le "$limit" ] || continue
    rel=${f#/usr/}
    mkdir -p "$src/lib/$(dirname "$rel")"
    ln "$f" "$src/lib/$rel" 2>/dev/null || cp "$f" "$src/lib/$rel"
    total=$(( total + size ))
    [ "$total" -lt $(( limit - 65536 )) ] || break
  done < <(find /usr/share/doc /usr/lib -type f -size -64M -size +0 -regex '[A-Za-z0-9_./+-]*' -print0 | sort -z)
  # Media-like: random bytes in files of 1 to 24 MiB named like the game's.
  left=$(( media_mib * 1024 * 1024 )); n=0
  while [ "$left" -gt 0 ]; do
    size=$(( (1 + (n * 7) % 24) * 1024 * 1024 ))
    [ "$size" -le "$left" ] || size=$left
    ext=$([ $(( n % 2 )) -eq 0 ] && echo bik || echo mp3)
    mkdir -p "$src/media/set$(( n % 5 ))"
    head -c "$size" /dev/urandom > "$src/media/set$(( n % 5 ))/clip$n.$ext"
    left=$(( left - size )); n=$(( n + 1 ))
  done
  touch "$out/src.done"
  rm -f "$archive" "$out/bench.zip" "$out/payload.lzo"
fi
[ -f "$archive" ] || "$cli" pack "$src" "$archive"

# The baseline's inputs: stored entries as plain files, compressed ones in a
# multi-file lzop archive (paths kept with -P), split as the archive splits
# them (per `varkel4-cli list`).
listing=$out/listing.txt
"$cli" list --no-cache "$archive" > "$listing"
if [ ! -f "$out/payload.lzo" ]; then
  rm -rf "$out/stored"
  mkdir -p "$out/stored"
  (cd "$src" && awk -F'\t' '$4 == "stored" { print $1 }' "$listing" | while IFS= read -r p; do
     mkdir -p "$out/stored/$(dirname "$p")"; ln "$p" "$out/stored/$p" 2>/dev/null || cp "$p" "$out/stored/$p"
   done)
  (cd "$src" && awk -F'\t' '$4 == "lzo" { print $1 }' "$listing" | tr '\n' '\0' \
     | xargs -0 lzop -q -P -c > "$out/payload.lzo.part") # lzop reads concatenated parts
  mv "$out/payload.lzo.part" "$out/payload.lzo"
fi
[ -f "$out/bench.zip" ] || (cd "$src" && zip -r -q -n .bik:.mp3 "$out/bench.zip" .)

# Small files: real files of 64 bytes to 16 KiB from /usr/share and /usr/lib,
# in their folders, hard-linked or copied.
small=$out/small
small_archive=$out/small.cpk
if [ ! -f "$out/small.done" ]; then
  rm -rf "$small" && mkdir -p "$small"
  # One cp per batch (hard links where the file system allows): a loop of
  # its own per file would take longer than the whole benchmark.
  find /usr/share /usr/lib -type f -size +64c -size -16k -regex '[A-Za-z0-9_./+-]*' -print0 \
    | sort -z | sed -z -n "1,${small_count}p" \
    | (cd "$small" && xargs -0 cp --parents -l -t . 2>/dev/null \
       || find /usr/share /usr/lib -type f -size +64c -size -16k -regex '[A-Za-z0-9_./+-]*' \
            -print0 | sort -z | sed -z -n "1,${small_count}p" | xargs -0 cp --parents -t .)
  touch "$out/small.done"
  rm -f "$small_archive" "$out/small.zip"
fi
[ -f "$small_archive" ] || "$cli" pack "$small" "$small_archive"
[ -f "$out/small.zip" ] || (cd "$small" && zip -r -q "$out/small.zip" .)

# Folders deep and wide (tools/bench/archive_make).
chain_archive=$out/chain.cpk
siblings_archive=$out/siblings.cpk
[ -f "$chain_archive" ] || "$build/tools/bench/archive_make" chain "$chain_archive" 2100
[ -f "$siblings_archive" ] || "$build/tools/bench/archive_make" siblings "$siblings_archive" 2100
two_chains=$out/twochains.cpk
[ -f "$two_chains" ] || "$build/tools/bench/extract_make" twochains "$two_chains" 4000 20000

# ---------------------------------------------------------------- timing
# Warms the page cache with the inputs.
cat "$archive" "$out/payload.lzo" "$out/bench.zip" "$small_archive" "$out/small.zip" > /dev/null
find "$out/stored" -type f -print0 | xargs -0 cat > /dev/null

# Fastest of REPEAT runs, in milliseconds; the output folder is removed
# before every run, outside the timing.
fastest_ms() {
  local dest=$1; shift
  local best=
  for _ in $(seq "$repeat"); do
    rm -rf "$dest"; mkdir -p "$dest"; sync
    local start end ms
    start=$(date +%s%N)
    # A run that fails is no timing: the benchmark fails with it.
    if ! eval "$@" >/dev/null 2>"$out/failed.txt"; then
      echo "extract_bench: failed: $*" >&2
      cat "$out/failed.txt" >&2
      exit 1
    fi
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  rm -rf "$dest"
  echo "$best"
}

d=$out/run
x="'$cli' extract --no-cache"
t="'$cli' test --no-cache"
t_extract=$(fastest_ms "$d" "$x -o '$d/x' '$archive'")
t_cp=$(fastest_ms "$d" "cp -r '$out/stored' '$d/cp'")
# lzop warns (exit code 2) that the payload is a multipart archive: that is
# how it was made, and no failure.
lzop_ok='|| [ $? -eq 2 ]'
t_lzop=$(fastest_ms "$d" "lzop -x -q -p'$d' '$out/payload.lzo' $lzop_ok")
t_test=$(fastest_ms "$d" "$t '$archive'")
t_lzop_t=$(fastest_ms "$d" "lzop -t -q '$out/payload.lzo' $lzop_ok")
t_unzip=$(fastest_ms "$d" "unzip -q '$out/bench.zip' -d '$d/u'")
t_7z=$(fastest_ms "$d" "'$sevenzip' x -y -bd '-o$d/s' '$out/bench.zip'")
t_small=$(fastest_ms "$d" "$x -o '$d/x' '$small_archive'")
t_small_unzip=$(fastest_ms "$d" "unzip -q '$out/small.zip' -d '$d/u'")
# A chain of 2,100 folders one inside the other against 2,100 side by side.
t_chain=$(fastest_ms "$d" "$x -o '$d/x' '$chain_archive'")
t_siblings=$(fastest_ms "$d" "$x -o '$d/x' '$siblings_archive'")
# Two chains of 4,000 folders, the files alternating between their bottoms.
t_two=$(fastest_ms "$d" "$x -o '$d/x' '$two_chains'")
t_two_test=$(fastest_ms "$d" "$t '$two_chains'")
# Two cores only: the same commands pinned to CPUs 0 and 1.
two="taskset -c 0,1"
t2_extract=$(fastest_ms "$d" "$two $x -j 2 -o '$d/x' '$archive'")
t2_test=$(fastest_ms "$d" "$two $t -j 2 '$archive'")
t2_small=$(fastest_ms "$d" "$two $x -j 2 -o '$d/x' '$small_archive'")
declare -A scale_x scale_t scale_s
for j in 1 2 4 8; do
  scale_x[$j]=$(fastest_ms "$d" "$x -j $j -o '$d/x' '$archive'")
  scale_t[$j]=$(fastest_ms "$d" "$t -j $j '$archive'")
  scale_s[$j]=$(fastest_ms "$d" "$x -j $j -o '$d/x' '$small_archive'")
done

# System calls per small file, one worker (strace where it is installed).
calls=n/a
small_files_n=$(find "$small" -type f | wc -l)
if command -v strace >/dev/null; then
  rm -rf "$d"; mkdir -p "$d"
  strace -f -c -o "$out/strace.txt" "$cli" extract --no-cache -j 1 -o "$d/x" "$small_archive" > /dev/null
  calls=$(awk -v n="$small_files_n" '$NF == "total" { printf "%.2f", $4 / n }' "$out/strace.txt")
fi

# Peak memory of extract and test with 8 workers and with 1.
peak_kib() {
  rm -rf "$d"; mkdir -p "$d"
  if ! /usr/bin/time -v "$@" > /dev/null 2> "$out/time.txt"; then
    echo "extract_bench: failed: $*" >&2
    exit 1
  fi
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/time.txt"
}
peak_x8=$(peak_kib "$cli" extract --no-cache -j 8 -o "$d/x" "$archive")
peak_x1=$(peak_kib "$cli" extract --no-cache -j 1 -o "$d/x" "$archive")
peak_t8=$(peak_kib "$cli" test --no-cache -j 8 "$archive")
largest=$(awk -F'\t' '$4 == "lzo" { if ($2 + 0 > m) m = $2 + 0 } END { print m + 0 }' "$listing")

# Extraction must give back the source tree, with any number of workers.
same=yes
for j in 1 8; do
  rm -rf "$d"; mkdir -p "$d"
  "$cli" extract --no-cache -j "$j" -o "$d/x" "$archive" > /dev/null
  diff -rq "$src" "$d/x" > /dev/null || same="NO (-j $j)"
done
rm -rf "$d"; mkdir -p "$d"
"$cli" extract --no-cache -o "$d/x" "$small_archive" > /dev/null
diff -rq "$small" "$d/x" > /dev/null || same="NO (small files)"
rm -rf "$d"

files=$(grep -c -v -P '\tfolder$' "$listing" || true)
stored=$(awk -F'\t' '$4 == "stored"' "$listing" | wc -l)
payload=$(du -sb "$src" | cut -f1)
small_files=$(find "$small" -type f | wc -l)
report=$out/report.txt
{
  echo "extract_bench $(date -u +%Y-%m-%dT%H:%M:%SZ) on $(nproc) cores, fastest of $repeat"
  printf 'archive: %s bytes, %s files (%s stored), payload %s bytes\n' \
    "$(stat -c %s "$archive")" "$files" "$stored" "$payload"
  printf 'small-file archive: %s bytes, %s files\n' "$(stat -c %s "$small_archive")" "$small_files"
  echo
  printf '%-40s %8s ms\n' "varkel4-cli extract (one worker per core)" "$t_extract"
  printf '%-40s %8s ms  (cp %s + lzop %s)\n' "cp -r stored + lzop -x compressed" \
    $(( t_cp + t_lzop )) "$t_cp" "$t_lzop"
  printf '%-40s %8s ms\n' "varkel4-cli test" "$t_test" "lzop -t" "$t_lzop_t" \
    "unzip" "$t_unzip" "7z x" "$t_7z" \
    "small files: varkel4-cli extract" "$t_small" "small files: unzip" "$t_small_unzip" \
    "2,100 folders in a chain" "$t_chain" "2,100 folders side by side" "$t_siblings" \
    "two 4,000-folder chains: extract" "$t_two" "two 4,000-folder chains: test" "$t_two_test"
  echo "system calls per small file at -j 1 (strace -c, all calls of the run): $calls"
  echo
  echo "workers   extract ms   test ms   small files ms"
  for j in 1 2 4 8; do
    printf '%7s %12s %9s %16s\n' "$j" "${scale_x[$j]}" "${scale_t[$j]}" "${scale_s[$j]}"
  done
  printf '%7s %12s %9s %16s\n' "2 cores" "$t2_extract" "$t2_test" "$t2_small"
  echo
  awk -v a="$t_extract" -v b=$(( t_cp + t_lzop )) -v te="$t_test" -v l="$t_lzop_t" \
      -v u="$t_unzip" -v s="$t_7z" -v sm="$t_small" -v su="$t_small_unzip" \
      -v a2="$t2_extract" -v te2="$t2_test" -v sm2="$t2_small" \
      -v ch="$t_chain" -v sb="$t_siblings" -v s1="${scale_s[1]}" 'BEGIN {
    printf "8 cores: extract / (cp+lzop)  = %.2f  (goal <= 0.30)\n", a / b
    printf "8 cores: test / lzop -t       = %.2f  (goal <= 0.15)\n", te / l
    printf "8 cores: small files / unzip  = %.2f  (goal <= 0.18)\n", sm / su
    printf "-j 1: small files / unzip     = %.2f  (goal <= 1.00)\n", s1 / su
    printf "chain / siblings              = %.2f  (goal <= 5.00)\n", ch / (sb > 0 ? sb : 1)
    printf "2 cores: extract / (cp+lzop)  = %.2f  (goal <= 1.20)\n", a2 / b
    printf "2 cores: test / lzop -t       = %.2f  (goal <= 1.00)\n", te2 / l
    printf "2 cores: small files / unzip  = %.2f  (goal <= 1.00)\n", sm2 / su
    printf "extract / unzip = %.2f, extract / 7z = %.2f\n", a / u, a / s }'
  printf 'peak memory: extract -j 8 %s KiB, -j 1 %s KiB, test -j 8 %s KiB (goal <= 262144 KiB; largest compressed entry %s bytes unpacked)\n' \
    "$peak_x8" "$peak_x1" "$peak_t8" "$largest"
  echo "extracted trees equal the sources (-j 1, -j 8, small files): $same"
} | tee "$report"
