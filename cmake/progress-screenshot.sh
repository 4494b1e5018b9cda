#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A screenshot of the extraction's progress window in the browser under Wine,
# in a language of the system:
#   progress-screenshot.sh <win64 build dir> <varkel4-cli> <locale> <screenshot.png>
# e.g. en_US.UTF-8 or zh_CN.UTF-8. The archive (a few hundred MiB of stored
# files, so that the run lasts) is packed by the given (native) varkel4-cli;
# the browser opens it, Alt+E and Enter start the extraction, and the screen
# is taken while it runs. The Wine prefix (beside the build dir) gets a CJK
# font linked behind its UI fonts.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <win64 build dir> <varkel4-cli> <locale> <screenshot.png>" >&2
  exit 2
fi
builddir=$(cd "$1" && pwd) cli=$2 locale=$3 shot=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$builddir/progress-screenshot
archive=$work/videos.cpk
if [ ! -f "$archive" ]; then
  rm -rf "$work" && mkdir -p "$work/src/movie"
  for i in $(seq -w 1 240); do
    head -c 2097152 /dev/urandom >"$work/src/movie/clip$i.bik"
  done
  "$cli" pack "$work/src" "$archive" >/dev/null
  rm -rf "$work/src"
fi
rm -rf "$work/videos"
prefix=$builddir/../wineprefix-progress
"$here/cjk-font-link.sh" "$prefix"
mkdir -p "$(dirname "$shot")"
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
winpath="Z:${archive//\//\\}"
export LANG=$locale LC_ALL=$locale
export VARKEL_EXE=$builddir/browser/varkel4.exe VARKEL_ARG=$winpath VARKEL_SHOT=$shot
export VARKEL_PREFIX=$prefix VARKEL_HERE=$here
# The extraction dialog's title in the language of the run.
case $locale in
  zh_CN*) export VARKEL_DIALOG="解压路径和选项" ;;
  *) export VARKEL_DIALOG="Extraction path and options" ;;
esac
xvfb-run -a -s "-screen 0 800x600x24" bash ${VARKEL_TRACE:+-x} -c '
  "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_EXE" "$VARKEL_ARG" &
  pid=$!
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name videos.cpk >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  xdotool search --onlyvisible --name videos.cpk windowactivate --sync 2>/dev/null || true
  xdotool key alt+e
  sleep 2
  # The extraction dialog: its OK button is pressed with the mouse (the X
  # server has no window manager to give the dialog the keyboard).
  eval "$(xdotool search --onlyvisible --name "$VARKEL_DIALOG" getwindowgeometry --shell 2>/dev/null | head -6)"
  if [ -n "${WIDTH:-}" ]; then
    # OK lies at 208, 74 of the 240 × 88 units of the dialog.
    xdotool mousemove $((X + WIDTH * 208 / 240)) $((Y + HEIGHT * 74 / 88)) click 1
  else
    xdotool key Return
  fi
  for n in 1 2 3 4; do
    sleep 0.6
    import -window root "${VARKEL_SHOT%.png}-$n.png"
  done
  echo "screenshots: ${VARKEL_SHOT%.png}-[1-4].png"
  sleep 1
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  WINEPREFIX="$VARKEL_PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
' 2>&1 | grep -v "X connection to .* broken" || true
rm -rf "$work/videos"
