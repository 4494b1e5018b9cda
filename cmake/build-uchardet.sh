#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles uchardet (the character-set detector that picks the code page
# of an archive's names) as a static library for a MinGW target from Debian's
# own uchardet source package, so no third-party source lives in the
# repository.
#
#   cmake/build-uchardet.sh <triplet> <outdir>
#   e.g. cmake/build-uchardet.sh x86_64-w64-mingw32 build/deps-uchardet/x86_64-w64-mingw32
#
# Installs <outdir>/include/uchardet/uchardet.h and <outdir>/lib/libuchardet.a.
# Does nothing when they are already there. The source is fetched once into
# <outdir>/../src (apt-get source needs a deb-src entry; tools/setup-machine.sh
# adds one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <triplet> <outdir>" >&2
  exit 2
fi
triplet=$1
outdir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ -f "$outdir/lib/libuchardet.a" ] && [ -f "$outdir/include/uchardet/uchardet.h" ]; then
  exit 0
fi

. "$(dirname "$0")/debian-source.sh"

# The posix-thread compiler, as for the rest of the build: the library is C++
# and shares the program's C++ runtime.
cxx=$(dep_first_tool "$triplet-g++-posix" "$triplet-g++") || cxx=""
ar=$triplet-ar
if [ -z "$cxx" ] || ! command -v "$ar" >/dev/null 2>&1; then
  echo "build-uchardet: no C++ compiler or ar for $triplet (apt-get install g++-mingw-w64)" >&2
  exit 1
fi

dep_source build-uchardet uchardet 'uchardet-*' src/uchardet.h "$(dirname "$outdir")/src"

# The library's sources are its src/ folder and the language models below it
# (its command-line tool in src/tools/ is left out); they need nothing from a
# configure step, so they are compiled directly, as the LZO recipe does.
objdir=$outdir/obj
rm -rf "$objdir"
mkdir -p "$objdir" "$outdir/lib" "$outdir/include/uchardet"
jobs=$(nproc 2>/dev/null || echo 2)
echo "build-uchardet: compiling $(basename "$srcdir") for $triplet"
# Arguments to the inner shell: $0 compiler, $1 source folder, $2 object dir,
# $3 the source file xargs appends.
if ! find "$srcdir/src" "$srcdir/src/LangModels" -maxdepth 1 -name '*.cpp' -print0 |
  xargs -0 -n 1 -P "$jobs" sh -c \
    'exec "$0" -O2 -I"$1" -c "$3" -o "$2/$(basename "$3" .cpp).o"' \
    "$cxx" "$srcdir/src" "$objdir"; then
  echo "build-uchardet: compiling failed" >&2
  exit 1
fi
rm -f "$outdir/lib/libuchardet.a"
"$ar" rcs "$outdir/lib/libuchardet.a" "$objdir"/*.o
cp "$srcdir/src/uchardet.h" "$outdir/include/uchardet/"
rm -rf "$objdir"
echo "build-uchardet: installed $outdir/lib/libuchardet.a"
