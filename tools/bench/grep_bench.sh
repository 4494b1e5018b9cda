#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Content search benchmark (not a test): `varkel4-cli grep -c -F` with a
# phrase of six Chinese characters over an archive of GBK text (FILES files
# of FILE_MIB MiB each, LZO1X-compressed: about 200 MB packed by default),
# against `lzop -dc | grep -c -F` over the same text as one lzop stream.
# Goal: at most 0.5 x the pipeline's time on 8 cores, the goal scaled with
# fewer (8 / cores x 0.5). Also checks that both count the same lines.
#   tools/bench/grep_bench.sh [BUILD]
# Variables: OUT (default build/bench/grep), FILES (96), FILE_MIB (3), RUNS (3).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/native}
out=${OUT:-$root/build/bench/grep}
files=${FILES:-96}
file_mib=${FILE_MIB:-3}
runs=${RUNS:-3}
cli=$build/cli/varkel4-cli
for tool in "$cli" python3 lzop grep /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "grep_bench: $tool missing (make native; apt-get install lzop)" >&2
    exit 2
  fi
done
mkdir -p "$out"
export XDG_CACHE_HOME=$out/cache

# The text: sentences of words (one to four GB2312 characters, common words
# more often) with Chinese punctuation and CRLF line ends, about as
# compressible as dialogue; each file is made of 64 KiB slices of a pool in
# random order, and the phrase stands at the start of 40 random lines of it.
if [ ! -f "$out/text.cpk" ] || [ ! -f "$out/text.lzo" ]; then
  rm -rf "$out/tree"
  mkdir -p "$out/tree/text"
  python3 - "$out/tree/text" "$files" "$file_mib" <<'PY'
import random, sys
folder, files, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(4)
chars = [bytes([l, t]) for l in range(0xB0, 0xD8) for t in range(0xA1, 0xFF)
         if not (l == 0xD7 and t > 0xF9)]
vocab = [b''.join(r.choice(chars) for _ in range(r.choice((1, 2, 2, 2, 3, 4))))
         for _ in range(6000)]
words = r.choices(vocab, [1.0 / (k + 1) for k in range(len(vocab))], k=2_500_000)
pool, i = bytearray(), 0
while len(pool) < 8 << 20:
    n = r.randint(4, 14)
    pool += b''.join(words[i:i + n])
    i = (i + n) % (len(words) - 20)
    pool += r.choice((b'\xa3\xac', b'\xa1\xa3', b'\xa1\xa3\r\n', b'\xa3\xa1\r\n', b'\r\n'))
phrase = '今天天气很好'.encode('gbk') + b'\r\n'
slice_size = 64 << 10
for f in range(files):
    body = bytearray()
    while len(body) < mib << 20:
        at = r.randrange(0, len(pool) - slice_size)
        at = pool.index(b'\n', at) + 1
        body += pool[at:at + slice_size]
        body = body[:body.rindex(b'\n') + 1]
    for _ in range(40):
        at = body.index(b'\n', r.randrange(0, len(body) - 1)) + 1
        body[at:at] = phrase
    with open('%s/dialog%03d.txt' % (folder, f), 'wb') as out:
        out.write(body)
PY
  "$cli" pack "$out/tree" "$out/text.cpk" >/dev/null
  cat "$out/tree/text/"*.txt | lzop -c >"$out/text.lzo"
  rm -rf "$out/tree"
fi
printf 'archive: %d bytes packed; lzop stream: %d bytes\n' \
  "$(stat -c %s "$out/text.cpk")" "$(stat -c %s "$out/text.lzo")"

phrase_gbk=$(printf '\xbd\xf1\xcc\xec\xcc\xec\xc6\xf8\xba\xdc\xba\xc3')
phrase_utf8='今天天气很好'

# The best wall time of RUNS runs of a command line (the page cache warm).
best() {
  local best= t
  for ((k = 0; k < runs; k++)); do
    /usr/bin/time -f %e -o "$out/time" bash -c "$1" >"$out/result" 2>"$out/err" ||
      { [ $? -le 1 ] || { cat "$out/err" >&2; exit 1; }; }
    t=$(cat "$out/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

"$cli" list "$out/text.cpk" >/dev/null  # the index cache, made once
baseline=$(best "lzop -dc '$out/text.lzo' | LC_ALL=C grep -c -F '$phrase_gbk'")
expected=$(cat "$out/result")
ours=$(best "'$cli' grep -c -F '$phrase_utf8' '$out/text.cpk'")
found=$(awk -F: '{ n += $NF } END { print n }' "$out/result")
if [ "$found" != "$expected" ]; then
  echo "grep_bench: varkel4-cli counted $found lines, grep $expected" >&2
  exit 1
fi
cores=$(nproc)
goal=$(awk "BEGIN { c = $cores > 8 ? 8 : $cores; printf \"%.2f\", 0.5 * 8 / c }")
ratio=$(awk "BEGIN { printf \"%.2f\", $ours / $baseline }")
printf 'lzop -dc | grep -c -F:        %6.2f s (%s lines)\n' "$baseline" "$expected"
printf 'varkel4-cli grep -c -F:       %6.2f s on %d cores\n' "$ours" "$cores"
printf 'ratio %.2f, goal at most %.2f: %s\n' "$ratio" "$goal" \
  "$(awk "BEGIN { print ($ratio <= $goal) ? \"met\" : \"NOT met\" }")"
