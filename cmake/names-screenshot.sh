#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A screenshot of an archive whose names are GBK, at a path with Chinese
# characters, in the browser on an English (code page 1252) system: the
# names must read as they were written.
#   names-screenshot.sh <win64 build dir> <varkel4-cli> <screenshot.png>
# The archive is packed by the given (native) varkel4-cli from folders whose
# names are GBK bytes; the Wine prefix (beside the build dir) gets a CJK
# font linked behind its UI fonts, as Windows has one behind its own.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 <win64 build dir> <varkel4-cli> <screenshot.png>" >&2
  exit 2
fi
builddir=$(cd "$1" && pwd) cli=$2 shot=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$builddir/names-screenshot
rm -rf "$work" && mkdir -p "$work/src"
python3 - "$work/src" <<'PY'
import os, sys
root = sys.argv[1].encode()
for folder, name in [("角色", "李逍遥.txt"), ("场景", "仙剑客栈.ini"), ("音乐", "主题曲.mp3")]:
    path = os.path.join(root, folder.encode("gbk"))
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name.encode("gbk")), "wb") as f:
        f.write(b"0123456789")
PY
archive=$work/仙剑.cpk
"$cli" pack "$work/src" "$archive" >/dev/null
prefix=$builddir/../wineprefix-names
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
"$here/cjk-font-link.sh" "$prefix"
DISPLAY= "$here/show-in-wine.sh" "$builddir" "$archive" "$prefix" "$shot"
