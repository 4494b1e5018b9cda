#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Creates a small folder tree to pack into a demo archive:
#   tools/make-demo.sh <outdir>
# Text files (compress well), a few "media" files of random bytes named .bik
# and .mp3 (kept uncompressed in an archive), nested folders and an empty one.
# Names keep to letters, digits, "_" and ".", as the game's archives do.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <outdir>" >&2
  exit 2
fi
out=$1
rm -rf "$out"
mkdir -p "$out/script/chapter1" "$out/script/chapter2" "$out/movie" "$out/music" "$out/empty"

for ch in 1 2; do
  for n in 1 2 3; do
    f=$out/script/chapter$ch/scene_$n.txt
    for line in $(seq 1 $((40 * n))); do
      echo "chapter $ch scene $n line $line: the travellers walk on through the valley."
    done > "$f"
  done
done
printf 'Demo archive for Varkel4.\nNothing here belongs to any game.\n' > "$out/readme.txt"
: > "$out/script/empty_file.txt"

head -c 300000 /dev/urandom > "$out/movie/opening.bik"
head -c 120000 /dev/urandom > "$out/movie/ending.BIK"
head -c 90000 /dev/urandom > "$out/music/theme.mp3"
head -c 40000 /dev/urandom > "$out/music/battle_01.mp3"

count=$(find "$out" -type f | wc -l)
echo "make-demo: $count files in $out"
