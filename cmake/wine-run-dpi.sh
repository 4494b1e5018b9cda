#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program under Wine in a prefix whose screen has the given
# DPI (Wine's LogPixels setting; 96 is 100 %, 192 is 200 %):
#   wine-run-dpi.sh DPI --prefix=DIR program.exe [args...]
# The prefix is made by wine-run.sh and given the DPI before the program runs.
set -euo pipefail

if [ $# -lt 3 ] || [ "${2#--prefix=}" = "$2" ]; then
  echo "usage: $0 DPI --prefix=DIR program.exe [args...]" >&2
  exit 2
fi
dpi=$1 prefix_arg=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-run.sh" "$prefix_arg" --init
prefix=${prefix_arg#--prefix=}
# The prefix's own Wine: a 32-bit prefix (WINEARCH=win32) needs the 32-bit one.
if [ "${WINEARCH:-}" = win32 ]; then
  wine=${VARKEL_WINE32:-/usr/lib/wine/wine}
else
  wine=${VARKEL_WINE:-/usr/lib/wine/wine64}
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
# Wine reads the user's value first and the machine's as the fallback.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
"$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
  /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The DPI is read when the session starts: end the one reg.exe began.
"$wineserver" -w
exec "$here/wine-run.sh" "$prefix_arg" "$@"
