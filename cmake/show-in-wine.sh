#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Opens an archive in the 64-bit varkel4.exe under Wine.
#   show-in-wine.sh <win64 build dir> <archive> <wine prefix> <screenshot.png>
# With an X display the browser opens there and this waits until it is closed.
# Without one it runs on a private virtual screen, a screenshot of that screen
# is saved, and the browser is closed.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 <win64 build dir> <archive> <wine prefix> <screenshot.png>" >&2
  exit 2
fi
builddir=$1 archive=$2 prefix=$3 shot=$4
here=$(cd "$(dirname "$0")" && pwd)

# The browser's own output; tests keep copies of it in their scratch folders.
exe=$builddir/browser/varkel4.exe
if [ ! -f "$exe" ]; then
  echo "show-in-wine: varkel4.exe is not built yet; skipping the browser step"
  exit 0
fi

# Wine sees the Unix root as drive Z:.
abs=$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")
winpath="Z:${abs//\//\\}"

if [ -n "${DISPLAY:-}" ]; then
  echo "+ varkel4.exe $winpath  (close the window to finish)"
  exec "$here/wine-run.sh" --prefix="$prefix" "$exe" "$winpath"
fi

mkdir -p "$(dirname "$shot")"
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
"$here/wine-run.sh" --prefix="$prefix" --init
echo "+ varkel4.exe $winpath  (no display: virtual screen, screenshot to $shot)"
export VARKEL_EXE=$exe VARKEL_ARG=$winpath VARKEL_SHOT=$shot VARKEL_PREFIX=$prefix VARKEL_HERE=$here
xvfb-run -a -s "-screen 0 1024x768x24" bash ${VARKEL_TRACE:+-x} -c '
  "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_EXE" "$VARKEL_ARG" &
  pid=$!
  # Wait up to 30 s for the main window (its title names the program).
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name Varkel4 >/dev/null 2>&1 && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  # A window that is mapped may not be painted yet, above all on the first
  # start in a prefix: take shots until one is not all black and the next is
  # the same.
  prev=$VARKEL_SHOT.prev.png
  rm -f "$prev"
  for _ in $(seq 20); do
    kill -0 $pid 2>/dev/null || { echo "varkel4.exe ended by itself" >&2; break; }
    sleep 1
    import -window root "$VARKEL_SHOT" 2>/dev/null || continue
    mean=$(convert "$VARKEL_SHOT" -format "%[fx:mean]" info: 2>/dev/null || echo 1)
    if awk -v m="$mean" "BEGIN { exit !(m > 0.02) }" && [ -f "$prev" ] &&
       [ "$(compare -metric AE "$VARKEL_SHOT" "$prev" null: 2>&1)" = 0 ]; then
      break
    fi
    cp "$VARKEL_SHOT" "$prev"
  done
  rm -f "$prev"
  [ -f "$VARKEL_SHOT" ] && echo "screenshot: $VARKEL_SHOT"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  WINEPREFIX="$VARKEL_PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
' 2>&1 | grep -v "X connection to .* broken" || true
