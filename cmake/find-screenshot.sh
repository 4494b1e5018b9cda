#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Screenshots of Find in files in the browser under Wine:
#   find-screenshot.sh <win64 build dir> <varkel4-cli> <locale> <screenshot.png>
# The archive (scripts, a GBK text and a long log, packed by the given native
# varkel4-cli) is opened; the e2e tests' driver runs Find in files for
# "dragon" (<screenshot>-0.png shows its dialog) and presses OK, then
# <screenshot>-1.png shows the lines found;
# End, Up and Enter open the line of the long log (beyond its first MiB),
# and <screenshot>-2.png shows it in the
# preview pane. The Wine prefix (beside the build dir) gets a CJK font
# linked behind its UI fonts.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <win64 build dir> <varkel4-cli> <locale> <screenshot.png>" >&2
  exit 2
fi
builddir=$(cd "$1" && pwd) cli=$2 locale=$3 shot=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$builddir/find-screenshot
archive=$work/quests.cpk
if [ ! -f "$archive" ]; then
  rm -rf "$work" && mkdir -p "$work/src"
  python3 - "$work/src" <<'PY'
import os, sys
root = sys.argv[1]
def write(path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
for n in range(1, 6):
    lines = ["-- quest %d" % n, "local quest = {}", ""]
    for i in range(40):
        if i % 13 == 5:
            lines.append("    SpawnMonster('dragon', %d, %d)  -- the dragon of cave %d" % (i, n, n))
        else:
            lines.append("    SetFlag(%d, %d)" % (n, i))
    lines.append("return quest")
    write("script/quest%02d.lua" % n, ("\n".join(lines) + "\n").encode())
write("text/story.txt", ("\u7b2c\u4e00\u7ae0\r\n\u52c7\u8005\u5411\u5317\u8d70\u53bb\uff0c"
                         "\u5c71\u6d1e\u91cc\u4f4f\u7740\u4e00\u6761 dragon\u3002\r\n"
                         "\u4ed6\u4eec\u5728\u6751\u5b50\u91cc\u4f11\u606f\u3002\r\n").encode("gbk"))
log = "".join("%06d tick %d nothing happened\n" % (i, i * 7) for i in range(1, 60000))
log = log.replace("045000 tick 315000 nothing happened", "045000 tick 315000 the dragon woke up")
write("log/server.log", log.encode())
write("data/model.bin", bytes(range(256)) * 8 + b"dragon" + bytes(64))
PY
  "$cli" pack "$work/src" "$archive" >/dev/null
  rm -rf "$work/src"
fi
prefix=$builddir/../wineprefix-find
"$here/cjk-font-link.sh" "$prefix"
mkdir -p "$(dirname "$shot")"
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
winpath="Z:${archive//\//\\}"
export LANG=$locale LC_ALL=$locale
export VARKEL_EXE=$builddir/browser/varkel4.exe VARKEL_ARG=$winpath VARKEL_SHOT=$shot
export VARKEL_PREFIX=$prefix VARKEL_HERE=$here
export VARKEL_DRIVER=$builddir/tests/e2e/e2e_driver.exe
xvfb-run -a -s "-screen 0 1024x700x24" bash ${VARKEL_TRACE:+-x} -c '
  "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_EXE" "$VARKEL_ARG" &
  pid=$!
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name quests.cpk >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  drive() { "$VARKEL_HERE/wine-run.sh" --prefix="$VARKEL_PREFIX" "$VARKEL_DRIVER" "$@"; }
  window=$(xdotool search --onlyvisible --name quests.cpk | head -n 1)
  xdotool windowsize "$window" 1000 660 windowmove "$window" 10 10
  # Find in files (40053) for "dragon": the text box (1051), then OK.
  drive command 40053 >/dev/null
  drive wait-dialog 20000 >/dev/null
  drive dialog-set 1051 dragon >/dev/null
  sleep 1
  import -window root "${VARKEL_SHOT%.png}-0.png"
  drive dialog-command 1 0 >/dev/null
  sleep 3
  import -window root "${VARKEL_SHOT%.png}-1.png"
  xdotool key --window "$window" End Up Return
  sleep 3
  import -window root "${VARKEL_SHOT%.png}-2.png"
  echo "screenshots: ${VARKEL_SHOT%.png}-[012].png"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  WINEPREFIX="$VARKEL_PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
' 2>&1 | grep -v "X connection to .* broken" || true
