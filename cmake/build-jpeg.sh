#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles libjpeg-turbo (the preview's JPEG reader) as a static
# library for a MinGW target from Debian's own libjpeg-turbo source package,
# so no third-party source lives in the repository.
#
#   cmake/build-jpeg.sh <triplet> <outdir>
#   e.g. cmake/build-jpeg.sh x86_64-w64-mingw32 build/deps-jpeg/x86_64-w64-mingw32
#
# The target `fuzz` builds it for this machine with clang, instrumented for
# libFuzzer and AddressSanitizer, so that the fuzz build's image target
# explores the library's code as well as its own.
#
# Installs <outdir>/include/{jpeglib.h,jconfig.h,jmorecfg.h,jerror.h} and
# <outdir>/lib/libjpeg.a. Does nothing when they are already there. The
# source is fetched once into <outdir>/../src (apt-get source needs a deb-src
# entry; tools/setup-machine.sh adds one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <triplet> <outdir>" >&2
  exit 2
fi
triplet=$1
outdir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ -f "$outdir/lib/libjpeg.a" ] && [ -f "$outdir/include/jpeglib.h" ]; then
  exit 0
fi

. "$(dirname "$0")/debian-source.sh"

if [ "$triplet" = fuzz ]; then
  cc=$(dep_first_tool clang) || { echo "build-jpeg: no clang" >&2; exit 1; }
  target=(-DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer")
else
  cc=$(dep_first_tool "$triplet-gcc-posix" "$triplet-gcc") || cc=""
  if [ -z "$cc" ] || ! command -v "$triplet-ar" >/dev/null 2>&1; then
    echo "build-jpeg: no C compiler or ar for $triplet (apt-get install gcc-mingw-w64)" >&2
    exit 1
  fi
  case $triplet in
    x86_64-*) processor=AMD64 ;;
    *) processor=x86 ;;
  esac
  target=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$processor
    -DCMAKE_AR="$(command -v "$triplet-ar")" -DCMAKE_RANLIB="$(command -v "$triplet-ranlib")"
    -DCMAKE_RC_COMPILER="$triplet-windres" -DWITH_CRT_DLL=ON)
fi

dep_source build-jpeg libjpeg-turbo 'libjpeg-turbo-*' jdhuff.c "$(dirname "$outdir")/src"

# The library's own CMake build makes its configuration headers. Only the
# static libjpeg is built: no shared library, no TurboJPEG API, no tools.
# The SIMD code needs nasm and buys nothing for a preview, so it stays off.
objdir=$outdir/obj
rm -rf "$objdir"
mkdir -p "$objdir"
echo "build-jpeg: compiling $(basename "$srcdir") for $triplet"
if ! cmake -S "$srcdir" -B "$objdir" "${target[@]}" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$outdir" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JAVA=OFF >"$objdir/configure.log" 2>&1; then
  cat "$objdir/configure.log" >&2
  echo "build-jpeg: configuring failed" >&2
  exit 1
fi
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! cmake --build "$objdir" -j "$jobs" --target jpeg-static >"$objdir/build.log" 2>&1; then
  tail -n 30 "$objdir/build.log" >&2
  echo "build-jpeg: compiling failed" >&2
  exit 1
fi
mkdir -p "$outdir/lib" "$outdir/include"
cp "$objdir/libjpeg.a" "$outdir/lib/libjpeg.a"
cp "$srcdir/jpeglib.h" "$srcdir/jmorecfg.h" "$srcdir/jerror.h" "$objdir/jconfig.h" "$outdir/include/"
rm -rf "$objdir"
echo "build-jpeg: installed $outdir/lib/libjpeg.a"
