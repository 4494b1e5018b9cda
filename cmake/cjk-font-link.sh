#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Links a CJK font behind the Western UI fonts of a Wine prefix, as Windows
# links its own behind Tahoma and MS Shell Dlg, so that Chinese and Japanese
# names show as glyphs, not boxes, on an English system:
#   cjk-font-link.sh <wine prefix>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <wine prefix>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-run.sh" --prefix="$1" --init
export WINEPREFIX=$(cd "$1" && pwd) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=${VARKEL_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
  "$wine" reg add "$key" /v "$font" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f \
    >/dev/null 2>&1
done
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] && "$wineserver" -w || true
