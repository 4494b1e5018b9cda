#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Screenshots of the browser at 96 and 192 DPI, in English and Chinese, with
# the filter box in use:
#   dpi-screenshots.sh <win64 build dir> <output dir>
# The language is Wine's locale (LANG). Each run packs a small archive with varkel4-cli, opens it in varkel4.exe on
# a private virtual screen (Wine prefix per DPI and language, under the build
# dir), types a filter, runs the find across the archive, and saves
# browser-<dpi>-<language>.png.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <win64 build dir> <output dir>" >&2
  exit 2
fi
builddir=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
wine=${VARKEL_WINE:-/usr/lib/wine/wine64}
work=$builddir/screenshot-work
mkdir -p "$work"

shoot() {
  local dpi=$1 lang=$2 tag=$3
  local prefix=$builddir/../wineprefix-shot-$dpi-$tag
  local tree=$work/$tag
  rm -rf "$tree" && mkdir -p "$tree/data/maps" "$tree/data/sound" "$tree/ui"
  # ASCII names: varkel4-cli pack under Wine cannot yet read files whose
  # names need a double-byte code page.
  printf 'x' > "$tree/data/maps/city_map.map"
  printf 'xy' > "$tree/data/sound/battle_music.mp3"
  printf 'xyz' > "$tree/ui/map_button.bmp"
  printf 'xyzw' > "$tree/readme.txt"
  filter=map
  export LANG=$lang LC_ALL=$lang
  "$here/wine-run-dpi.sh" "$dpi" --prefix="$prefix" "$builddir/cli/varkel4-cli.exe" pack \
    "Z:${tree//\//\\}" "Z:${work//\//\\}\\$tag.cpk" >/dev/null 2>&1 || true
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export SHOT=$out/browser-$dpi-$tag.png EXE=$builddir/browser/varkel4.exe
  export ARG="Z:${work//\//\\}\\$tag.cpk" FILTER=$filter WINE=$wine
  xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    "$WINE" "$EXE" "$ARG" &
    pid=$!
    for _ in $(seq 60); do
      win=$(xdotool search --onlyvisible --name Varkel4 2>/dev/null | head -1) && [ -n "$win" ] && break
      sleep 0.5
    done
    sleep 3
    xdotool windowactivate "$win" 2>/dev/null || true
    xdotool key --window "$win" ctrl+f
    sleep 0.5
    xdotool type --delay 50 "$FILTER"
    sleep 0.5
    xdotool key Return
    sleep 2
    import -window root "$SHOT"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    wineserver -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
  ' 2>&1 | grep -v "X connection to .* broken" || true
  echo "screenshot: $SHOT"
}

shoot 96 en_US.UTF-8 en
shoot 192 en_US.UTF-8 en
shoot 96 zh_CN.UTF-8 zh
shoot 192 zh_CN.UTF-8 zh
