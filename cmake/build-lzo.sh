#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles LZO as a static library for a MinGW target from Debian's own
# lzo2 source package, so no third-party source lives in the repository.
#
#   cmake/build-lzo.sh <triplet> <outdir>
#   e.g. cmake/build-lzo.sh x86_64-w64-mingw32 build/deps/x86_64-w64-mingw32
#
# Installs <outdir>/include/lzo/*.h and <outdir>/lib/liblzo2.a. Does nothing
# when they are already there. The source is fetched once into
# <outdir>/../src (apt-get source needs a deb-src entry; tools/setup-machine.sh
# adds one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <triplet> <outdir>" >&2
  exit 2
fi
triplet=$1
outdir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ -f "$outdir/lib/liblzo2.a" ] && [ -f "$outdir/include/lzo/lzo1x.h" ]; then
  exit 0
fi

# Prefer the posix-thread variant the rest of the build uses; the plain name
# works as well for a C library without threads.
cc=""
for c in "$triplet-gcc-posix" "$triplet-gcc"; do
  if command -v "$c" >/dev/null 2>&1; then cc=$c; break; fi
done
ar=$triplet-ar
if [ -z "$cc" ] || ! command -v "$ar" >/dev/null 2>&1; then
  echo "build-lzo: no C compiler or ar for $triplet (apt-get install gcc-mingw-w64)" >&2
  exit 1
fi

srcroot=$(dirname "$outdir")/src
mkdir -p "$srcroot"
srcdir=$(find "$srcroot" -maxdepth 1 -type d -name 'lzo2-*' | sort | tail -n 1)
if [ -z "$srcdir" ] || [ ! -f "$srcdir/include/lzo/lzo1x.h" ]; then
  echo "build-lzo: fetching Debian's lzo2 source package into $srcroot"
  # Whatever an interrupted fetch left would stop dpkg-source from unpacking.
  rm -rf "$srcroot"
  mkdir -p "$srcroot"
  (cd "$srcroot" && apt-get source -qq lzo2 >/dev/null 2>&1) || {
    echo "build-lzo: 'apt-get source lzo2' failed; is a deb-src entry configured and dpkg-dev installed?" >&2
    echo "           (tools/setup-machine.sh sets both up when run as root)" >&2
    exit 1
  }
  srcdir=$(find "$srcroot" -maxdepth 1 -type d -name 'lzo2-*' | sort | tail -n 1)
  if [ -z "$srcdir" ] || [ ! -f "$srcdir/include/lzo/lzo1x.h" ]; then
    echo "build-lzo: unpacked source not found under $srcroot" >&2
    exit 1
  fi
fi

# The library is plain C with no configure-time needs for this target, so the
# sources are compiled directly (as LZO's own CMake build does) instead of
# running the slow autoconf script once per target.
objdir=$outdir/obj
rm -rf "$objdir"
mkdir -p "$objdir" "$outdir/lib" "$outdir/include/lzo"
jobs=$(nproc 2>/dev/null || echo 2)
echo "build-lzo: compiling $(basename "$srcdir") for $triplet"
# Arguments to the inner shell: $0 compiler, $1 source tree, $2 object dir,
# $3 the source file xargs appends.
if ! find "$srcdir/src" -maxdepth 1 -name '*.c' -print0 |
  xargs -0 -n 1 -P "$jobs" sh -c \
    'exec "$0" -O2 -I"$1/include" -I"$1/src" -c "$3" -o "$2/$(basename "$3" .c).o"' \
    "$cc" "$srcdir" "$objdir"; then
  echo "build-lzo: compiling failed" >&2
  exit 1
fi
rm -f "$outdir/lib/liblzo2.a"
"$ar" rcs "$outdir/lib/liblzo2.a" "$objdir"/*.o
cp "$srcdir"/include/lzo/*.h "$outdir/include/lzo/"
rm -rf "$objdir"
echo "build-lzo: installed $outdir/lib/liblzo2.a"
