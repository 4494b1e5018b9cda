#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program of the build under Wine, quietly and in a private
# prefix:  wine-run.sh [--prefix=DIR] [--win32] program.exe [args...]
#          wine-run.sh [--prefix=DIR] [--win32] --init   (only create the prefix)
# --win32 (or WINEARCH=win32 in the environment): a 32-bit prefix and the
# 32-bit Wine, for the 32-bit programs.
# The prefix is created on first use (serialised with a lock, since ctest runs
# tests in parallel); a failure to create it fails the run. Without an X
# display the program runs under xvfb-run.
set -euo pipefail

prefix=${WINEPREFIX:-}
arch=${WINEARCH:-win64}
while :; do
  case "${1:-}" in
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --win32) arch=win32; shift ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ]; then
  echo "wine-run: no prefix (pass --prefix=DIR or set WINEPREFIX)" >&2
  exit 2
fi
init_only=0
if [ "${1:-}" = "--init" ]; then
  init_only=1
  shift
elif [ $# -lt 1 ]; then
  echo "usage: $0 [--prefix=DIR] program.exe [args...]" >&2
  exit 2
fi

if [ $arch = win32 ]; then
  wine=${VARKEL_WINE32:-/usr/lib/wine/wine}
  export WINEARCH=win32
else
  wine=${VARKEL_WINE:-/usr/lib/wine/wine64}
  if [ ! -x "$wine" ]; then
    wine=$(command -v wine64 || command -v wine) || wine=
  fi
fi
if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  echo "wine-run: no $arch Wine (${wine:-wine64}) is installed" >&2
  exit 127
fi

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Prints what a step of the prefix's creation said, and fails the run.
creation_failed() {
  echo "wine-run: creating the Wine prefix $prefix failed: $1" >&2
  sed 's/^/  /' "$prefix.log" >&2
  exit 1
}

if [ ! -f "$prefix/system.reg" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineserver=$(dirname "$wine")/wineserver
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver) ||
      { echo "wine-run: wineserver is not installed" >&2; exit 127; }
    "$wine" wineboot -i >"$prefix.log" 2>&1 || creation_failed "wineboot"
    # A crash dialog would wait for a click that never comes in a test run.
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >>"$prefix.log" 2>&1 || creation_failed "reg add ShowCrashDialog"
    # The registry reaches the disk when the server ends.
    "$wineserver" -w >>"$prefix.log" 2>&1 || creation_failed "wineserver -w"
    [ -f "$prefix/system.reg" ] || creation_failed "no system.reg after wineboot"
    rm -f "$prefix.log"
  fi
  exec 9>&-
fi
if [ $init_only = 1 ]; then
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a "$wine" "$@"
fi
exec "$wine" "$@"
