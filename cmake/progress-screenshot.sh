#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A screenshot of the extraction's progress window in the browser under Wine,
# in a language of the system:
#   progress-screenshot.sh <win64 build dir> <varkel4-cli> <locale> <screenshot.png>
# e.g. en_US.UTF-8 or zh_CN.UTF-8. The archive (15,000 small files, so that
# the run lasts) is packed by the given (native) varkel4-cli;
# the browser opens it, the e2e tests' driver starts the extraction and
# presses OK in its dialog, and the screen is taken while it runs. The Wine prefix (beside the build dir) gets a CJK
# font linked behind its UI fonts.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <win64 build dir> <varkel4-cli> <locale> <screenshot.png>" >&2
  exit 2
fi
builddir=$(cd "$1" && pwd) cli=$2 locale=$3 shot=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$builddir/progress-screenshot
archive=$work/scenes.cpk
if [ ! -f "$archive" ]; then
  rm -rf "$work" && mkdir -p "$work/src"
  python3 - "$work/src" <<'PY'
import os, sys
for f in range(30):
    folder = os.path.join(sys.argv[1], "scene%02d" % f)
    os.makedirs(folder)
    for i in range(500):
        with open(os.path.join(folder, "model%03d.dds" % i), "wb") as out:
            out.write(os.urandom(2048) + bytes(6144))
PY
  "$cli" pack "$work/src" "$archive" >/dev/null
  rm -rf "$work/src"
fi
rm -rf "$work/scenes"
prefix=$builddir/../wineprefix-progress
"$here/cjk-font-link.sh" "$prefix"
mkdir -p "$(dirname "$shot")"
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
winpath="Z:${archive//\//\\}"
export LANG=$locale LC_ALL=$locale
export VARKEL_EXE=$builddir/browser/varkel4.exe VARKEL_ARG=$winpath VARKEL_SHOT=$shot
export VARKEL_PREFIX=$prefix VARKEL_HERE=$here
export VARKEL_DRIVER=$builddir/tests/e2e/e2e_driver.exe
xvfb-run -a -s "-screen 0 800x600x24" bash ${VARKEL_TRACE:+-x} -c '
  "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_EXE" "$VARKEL_ARG" &
  pid=$!
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name scenes.cpk >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  # The extraction command, then OK in its dialog, as the e2e tests drive it.
  drive() { "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_DRIVER" "$@"; }
  drive command 40011 >/dev/null
  drive wait-dialog 20000 >/dev/null
  drive dialog-command 1 0 >/dev/null
  for n in 1 2 3 4; do
    sleep 1.5
    import -window root "${VARKEL_SHOT%.png}-$n.png"
  done
  echo "screenshots: ${VARKEL_SHOT%.png}-[1-4].png"
  sleep 1
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  WINEPREFIX="$VARKEL_PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
' 2>&1 | grep -v "X connection to .* broken" || true
rm -rf "$work/scenes"
