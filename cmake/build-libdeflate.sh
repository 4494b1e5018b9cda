#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles libdeflate (the DEFLATE compressor behind the PNG files the
# conversions write, with its zlib wrapper and CRC-32) as a static library for
# a MinGW target from Debian's own libdeflate source package, so no
# third-party source lives in the repository.
#
#   cmake/build-libdeflate.sh <triplet> <outdir>
#   e.g. cmake/build-libdeflate.sh x86_64-w64-mingw32 build/deps-libdeflate/x86_64-w64-mingw32
#
# Installs <outdir>/include/libdeflate.h and <outdir>/lib/libdeflate.a. Does
# nothing when they are already there. The source is fetched once into
# <outdir>/../src (apt-get source needs a deb-src entry; tools/setup-machine.sh
# adds one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <triplet> <outdir>" >&2
  exit 2
fi
triplet=$1
outdir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ -f "$outdir/lib/libdeflate.a" ] && [ -f "$outdir/include/libdeflate.h" ]; then
  exit 0
fi

. "$(dirname "$0")/debian-source.sh"

cc=$(dep_first_tool "$triplet-gcc-posix" "$triplet-gcc") || cc=""
ar=$triplet-ar
if [ -z "$cc" ] || ! command -v "$ar" >/dev/null 2>&1; then
  echo "build-libdeflate: no C compiler or ar for $triplet (apt-get install gcc-mingw-w64)" >&2
  exit 1
fi

dep_source build-libdeflate libdeflate 'libdeflate-*' lib/deflate_compress.c "$(dirname "$outdir")/src"

# The library's own Makefile compiles lib/*.c and the CPU feature probes of
# lib/<arch>/ with nothing from a configure step; the same files and flags
# here (the probes of other architectures compile to nothing). The static
# library is the default of its header: no LIBDEFLATE_DLL.
objdir=$outdir/obj
rm -rf "$objdir"
mkdir -p "$objdir" "$outdir/lib" "$outdir/include"
jobs=$(nproc 2>/dev/null || echo 2)
echo "build-libdeflate: compiling $(basename "$srcdir") for $triplet"
# Arguments to the inner shell: $0 compiler, $1 source tree, $2 object dir,
# $3 the source file xargs appends (named after its folder as well, so that
# lib/x86/cpu_features.c and lib/arm/cpu_features.c stay apart).
if ! find "$srcdir/lib" -maxdepth 2 -name '*.c' -print0 |
  xargs -0 -n 1 -P "$jobs" sh -c \
    'exec "$0" -O2 -fomit-frame-pointer -std=c99 -D_ANSI_SOURCE -I"$1" -c "$3" \
       -o "$2/$(basename "$(dirname "$3")")-$(basename "$3" .c).o"' \
    "$cc" "$srcdir" "$objdir"; then
  echo "build-libdeflate: compiling failed" >&2
  exit 1
fi
rm -f "$outdir/lib/libdeflate.a"
"$ar" rcs "$outdir/lib/libdeflate.a" "$objdir"/*.o
cp "$srcdir/libdeflate.h" "$outdir/include/"
rm -rf "$objdir"
echo "build-libdeflate: installed $outdir/lib/libdeflate.a"
