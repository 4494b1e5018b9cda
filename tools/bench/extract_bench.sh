#!/usr/bin/env bash
# Extraction benchmark (not a test). Builds an archive of about 1 GiB from
# files of this machine (compressible ones from /usr/lib and /usr/share/doc,
# LZO-compressed by `varkel4-cli pack`; media-like incompressible ones named
# .bik/.mp3, stored) and measures in one run, page cache warm, fastest of
# REPEAT runs each:
#   1. varkel4-cli extract of the whole archive;
#   2. the baseline: cp -r of the stored files + lzop -x of one lzop archive
#      holding the compressible files (the same payload, the same tree);
#   3. unzip and 7z x of a zip holding the same files (media stored);
#   4. varkel4-cli extract's peak memory (/usr/bin/time -v) against the goal
#      of 4 MiB + twice the largest compressed entry (its unpacked size).
# Goals: extract within 1.2x of cp+lzop, faster than unzip and 7z.
#   tools/bench/extract_bench.sh [BUILD]
# Variables: OUT (default build/bench/extract), MIB (total payload, default
# 1024), MEDIA_MIB (incompressible part, default 300), REPEAT (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench/extract}
mib=${MIB:-1024}
media_mib=${MEDIA_MIB:-300}
repeat=${REPEAT:-3}
cli=$build/cli/varkel4-cli
# Debian's 7zip package installs the program as 7zz.
sevenzip=$(command -v 7z || command -v 7zz || echo 7z)
for tool in "$cli" lzop zip unzip "$sevenzip" /usr/bin/time; do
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

# ---------------------------------------------------------------- timing
# Warms the page cache with the inputs.
cat "$archive" "$out/payload.lzo" "$out/bench.zip" > /dev/null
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
    eval "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  rm -rf "$dest"
  echo "$best"
}

d=$out/run
t_extract=$(fastest_ms "$d" "'$cli' extract --no-cache -o '$d/x' '$archive'")
t_cp=$(fastest_ms "$d" "cp -r '$out/stored' '$d/cp'")
t_lzop=$(fastest_ms "$d" "lzop -x -q -p'$d' '$out/payload.lzo'")
t_unzip=$(fastest_ms "$d" "unzip -q '$out/bench.zip' -d '$d/u'")
t_7z=$(fastest_ms "$d" "'$sevenzip' x -y -bd '-o$d/s' '$out/bench.zip'")

# Peak memory of one extraction, and the goal from the largest compressed
# entry of the listing.
rm -rf "$d"; mkdir -p "$d"
/usr/bin/time -v "$cli" extract --no-cache -o "$d/x" "$archive" > /dev/null 2> "$out/time.txt"
peak_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/time.txt")
largest=$(awk -F'\t' '$4 == "lzo" { if ($2 + 0 > m) m = $2 + 0 } END { print m + 0 }' "$listing")
goal_kib=$(( (4 * 1024 * 1024 + 2 * largest) / 1024 ))
# Extraction must give back the source tree.
same=$(diff -rq "$src" "$d/x" > /dev/null && echo yes || echo NO)
rm -rf "$d"

files=$(grep -c -v -P '\tfolder$' "$listing" || true)
stored=$(awk -F'\t' '$4 == "stored"' "$listing" | wc -l)
payload=$(du -sb "$src" | cut -f1)
report=$out/report.txt
{
  echo "extract_bench $(date -u +%Y-%m-%dT%H:%M:%SZ) on $(nproc) cores, fastest of $repeat"
  printf 'archive: %s bytes, %s files (%s stored), payload %s bytes\n' \
    "$(stat -c %s "$archive")" "$files" "$stored" "$payload"
  echo
  printf '%-34s %8s ms\n' "varkel4-cli extract" "$t_extract"
  printf '%-34s %8s ms  (cp %s + lzop %s)\n' "cp -r stored + lzop -x compressed" \
    $(( t_cp + t_lzop )) "$t_cp" "$t_lzop"
  printf '%-34s %8s ms\n' "unzip" "$t_unzip" "7z x" "$t_7z"
  echo
  awk -v a="$t_extract" -v b=$(( t_cp + t_lzop )) -v u="$t_unzip" -v s="$t_7z" 'BEGIN {
    printf "extract / (cp+lzop) = %.2f  (goal <= 1.20)\n", a / b
    printf "extract / unzip     = %.2f  (goal < 1)\n", a / u
    printf "extract / 7z        = %.2f  (goal < 1)\n", a / s }'
  printf 'peak memory %s KiB, goal %s KiB (4 MiB + 2 x largest compressed entry, %s bytes unpacked)\n' \
    "$peak_kib" "$goal_kib" "$largest"
  echo "extracted tree equals the source: $same"
} | tee "$report"
