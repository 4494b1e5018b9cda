#!/usr/bin/env bash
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

exe=$(find "$builddir" -name varkel4.exe -type f -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1)
if [ -z "$exe" ]; then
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
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_EXE" "$VARKEL_ARG" &
  pid=$!
  # Wait up to 30 s for the main window, then let it paint.
  for _ in $(seq 60); do
    xdotool search --onlyvisible --class varkel4 >/dev/null 2>&1 && break
    xdotool search --onlyvisible --name Varkel4 >/dev/null 2>&1 && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  sleep 2
  import -window root "$VARKEL_SHOT" && echo "screenshot: $VARKEL_SHOT"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  WINEPREFIX="$VARKEL_PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
' 2>&1 | grep -v "X connection to .* broken" || true
