#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles libpng (the preview's PNG reader) and the zlib it inflates
# with as static libraries for a MinGW target from Debian's own libpng1.6
# and zlib source packages, so no third-party source lives in the repository.
#
#   cmake/build-png.sh <triplet> <outdir>
#   e.g. cmake/build-png.sh x86_64-w64-mingw32 build/deps-png/x86_64-w64-mingw32
#
# The target `fuzz` builds them for this machine with clang, instrumented for
# libFuzzer and AddressSanitizer, so that the fuzz build's image target
# explores the libraries' code as well as its own.
#
# Installs <outdir>/include/{png.h,pngconf.h,pnglibconf.h,zlib.h,zconf.h}
# and <outdir>/lib/{libpng.a,libz.a}. Does nothing when they are already
# there. The sources are fetched once into <outdir>/../src (apt-get source
# needs a deb-src entry; tools/setup-machine.sh adds one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <triplet> <outdir>" >&2
  exit 2
fi
triplet=$1
outdir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ -f "$outdir/lib/libpng.a" ] && [ -f "$outdir/lib/libz.a" ] && [ -f "$outdir/include/png.h" ]; then
  exit 0
fi

. "$(dirname "$0")/debian-source.sh"

flags=(-O2)
if [ "$triplet" = fuzz ]; then
  cc=$(dep_first_tool clang) || { echo "build-png: no clang" >&2; exit 1; }
  ar=ar
  flags=(-O1 -g -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
else
  cc=$(dep_first_tool "$triplet-gcc-posix" "$triplet-gcc") || cc=""
  ar=$triplet-ar
  if [ -z "$cc" ] || ! command -v "$ar" >/dev/null 2>&1; then
    echo "build-png: no C compiler or ar for $triplet (apt-get install gcc-mingw-w64)" >&2
    exit 1
  fi
fi

srcroot=$(dirname "$outdir")/src
dep_source build-png zlib 'zlib-*' inflate.c "$srcroot/zlib"
zlibdir=$srcdir
dep_source build-png libpng1.6 'libpng1.6-*' pngread.c "$srcroot/libpng"
pngdir=$srcdir

objdir=$outdir/obj
rm -rf "$objdir"
mkdir -p "$objdir/z" "$objdir/png" "$outdir/lib" "$outdir/include"
# Both are plain C that needs no configure step for this target: zlib's own
# zconf.h serves as it is, libpng's configuration is its prebuilt default
# (the one its CMake and autoconf builds start from). The sources are
# compiled directly, as the LZO recipe does, one after another (26 small
# files); zlib's gz* file functions and libpng's programs are left out.
echo "build-png: compiling $(basename "$zlibdir") and $(basename "$pngdir") for $triplet"
cp "$pngdir/scripts/pnglibconf.h.prebuilt" "$objdir/pnglibconf.h"
for f in adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil; do
  "$cc" "${flags[@]}" -I"$zlibdir" -c "$zlibdir/$f.c" -o "$objdir/z/$f.o" || {
    echo "build-png: compiling zlib's $f.c failed" >&2; exit 1; }
done
for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
  pngwio pngwrite pngwtran pngwutil; do
  "$cc" "${flags[@]}" -I"$pngdir" -I"$objdir" -I"$zlibdir" -c "$pngdir/$f.c" -o "$objdir/png/$f.o" || {
    echo "build-png: compiling libpng's $f.c failed" >&2; exit 1; }
done
rm -f "$outdir/lib/libz.a" "$outdir/lib/libpng.a"
"$ar" rcs "$outdir/lib/libz.a" "$objdir"/z/*.o
"$ar" rcs "$outdir/lib/libpng.a" "$objdir"/png/*.o
cp "$zlibdir/zlib.h" "$zlibdir/zconf.h" "$pngdir/png.h" "$pngdir/pngconf.h" "$objdir/pnglibconf.h" \
  "$outdir/include/"
rm -rf "$objdir"
echo "build-png: installed $outdir/lib/libpng.a and $outdir/lib/libz.a"
