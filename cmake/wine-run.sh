#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a Windows program of the build under Wine, quietly and in a private
# prefix:  wine-run.sh [--prefix=DIR] program.exe [args...]
#          wine-run.sh [--prefix=DIR] --init     (only create the prefix)
# The prefix is created on first use (serialised with a lock, since ctest runs
# tests in parallel). Without an X display the program runs under xvfb-run.
set -euo pipefail

prefix=${WINEPREFIX:-}
if [ "${1:-}" != "${1#--prefix=}" ]; then
  prefix=${1#--prefix=}
  shift
fi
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

wine=${VARKEL_WINE:-/usr/lib/wine/wine64}
if [ ! -x "$wine" ]; then
  wine=$(command -v wine64 || command -v wine || true)
fi
if [ -z "$wine" ]; then
  echo "wine-run: wine is not installed" >&2
  exit 127
fi

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/system.reg" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot=$(dirname "$wine")/wineboot
    if [ -x "$wineboot" ]; then
      "$wineboot" -i >/dev/null 2>&1 || true
    else
      "$wine" wineboot -i >/dev/null 2>&1 || true
    fi
    # A crash dialog would wait for a click that never comes in a test run.
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 || true
    wineserver=$(dirname "$wine")/wineserver
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
    [ -n "$wineserver" ] && "$wineserver" -w || true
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
