#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Gathers the licence of the programs themselves (the project's LICENSE) and
# the licence texts of the libraries linked into the Windows programs (LZO,
# stb, libdeflate, and the GCC and MinGW-w64 runtimes that -static brings in) into one folder
# of the zip. The library texts come from the machine: the LZO source package
# the MinGW builds were made from, and the copyright files of the Debian
# MinGW packages. CRLF line ends, for Notepad.
#   dist-licenses.sh OUT_DIR LZO_SOURCE_PARENT [UCHARDET_SOURCE_PARENT [LIBDEFLATE_SOURCE_PARENT
#                    [JPEG_SOURCE_PARENT [PNG_SOURCE_PARENT]]]]
# With the third argument, uchardet's licence from its source package as well.
# libdeflate's copyright file comes from its source package when the fourth
# argument names one, otherwise from the machine's libdeflate package; so do
# libjpeg-turbo's (fifth) and libpng's and zlib's (sixth, the folder that
# cmake/build-png.sh fetches both into).
set -euo pipefail
out=$1 lzo_parent=$2 uchardet_parent=${3:-} libdeflate_parent=${4:-}
jpeg_parent=${5:-} png_parent=${6:-}
mkdir -p "$out"

die() { echo "dist-licenses: $*" >&2; exit 1; }
crlf() { sed 's/\r$//; s/$/\r/'; }
first_file() { for f in "$@"; do [ -f "$f" ] && { echo "$f"; return; }; done; return 1; }

# The programs: GPL-2.0-or-later, the text from the project's LICENSE.
license=$(cd "$(dirname "$0")/.." && pwd)/LICENSE
[ -f "$license" ] || die "no LICENSE at $license"
{
  echo "Varkel4: varkel4.exe, tirrel.exe and varkel4-cli.exe"
  echo "Copyright (C) the Varkel4 developers"
  echo
  echo "This program is free software; you can redistribute it and/or modify it"
  echo "under the terms of the GNU General Public License as published by the Free"
  echo "Software Foundation; either version 2 of the License, or (at your option)"
  echo "any later version. It is distributed in the hope that it will be useful,"
  echo "but WITHOUT ANY WARRANTY; without even the implied warranty of"
  echo "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. The licence follows."
  echo
  cat "$license"
} | crlf > "$out/Varkel4.txt"

# LZO: GPL-2.0, as its own source package ships it.
lzo_copying=$(first_file "$lzo_parent"/lzo2-*/COPYING /usr/share/common-licenses/GPL-2) \
  || die "no LZO COPYING under $lzo_parent and no /usr/share/common-licenses/GPL-2"
{
  echo "LZO real-time data compression library"
  echo "Copyright (C) 1996-2017 Markus Franz Xaver Johannes Oberhumer"
  echo "Licensed under the GNU General Public License, version 2 or later:"
  echo
  cat "$lzo_copying"
} | crlf > "$out/LZO.txt"

# libgcc and libstdc++: GPL-3.0 with the GCC Runtime Library Exception 3.1.
gcc_copyright=$(first_file /usr/share/doc/gcc-mingw-w64-base/copyright \
  /usr/share/doc/gcc-mingw-w64-i686-posix-runtime/copyright) \
  || die "no copyright file of the MinGW GCC packages in /usr/share/doc"
exception=$(awk '/^GCC RUNTIME LIBRARY EXCEPTION/ {on = 1}
                 on {print}
                 on && /requirements of the license of GCC\./ {exit}' "$gcc_copyright")
[[ $exception == *"Runtime Library Exception"*"copyleft"* ]] \
  || die "no GCC Runtime Library Exception found in $gcc_copyright"
[ -f /usr/share/common-licenses/GPL-3 ] || die "no /usr/share/common-licenses/GPL-3"
{
  echo "GCC runtime libraries (libgcc, libstdc++)"
  echo "Copyright (C) Free Software Foundation, Inc."
  echo "Licensed under the GNU General Public License, version 3 or later, with"
  echo "the GCC Runtime Library Exception, version 3.1. Both texts follow."
  echo
  echo "$exception"
  echo
  echo
  cat /usr/share/common-licenses/GPL-3
} | crlf > "$out/GCC-runtime.txt"

# winpthreads, the threads library of MinGW-w64: its paragraphs of the
# machine-readable copyright file, and the licence texts they name.
mingw_copyright=$(first_file /usr/share/doc/mingw-w64-common/copyright \
  /usr/share/doc/mingw-w64-i686-dev/copyright) \
  || die "no copyright file of the MinGW-w64 packages in /usr/share/doc"
winpthreads=$(awk 'BEGIN {RS = ""; ORS = "\n\n"}
  FNR == NR {
    if ($0 ~ /^Files: mingw-w64-libraries\/winpthreads\// && $0 !~ /tests_pthread/) {
      print > "/dev/stdout"
      if (match($0, /\nLicense: [^\n]+/)) names[substr($0, RSTART + 10, RLENGTH - 10)] = 1
    }
    next
  }
  /^License: / {
    split($0, lines, "\n"); name = substr(lines[1], 10)
    if (name in names) print
  }' "$mingw_copyright" "$mingw_copyright")
[[ $winpthreads == *"winpthreads"*"Permission is hereby granted"* ]] \
  || die "no winpthreads licence found in $mingw_copyright"
{
  echo "winpthreads (MinGW-w64 POSIX threads library)"
  echo "Copyright and licences as recorded by Debian's MinGW-w64 packages:"
  echo
  echo "$winpthreads"
} | crlf > "$out/winpthreads.txt"

# uchardet: MPL-1.1, GPL-2+ or LGPL-2.1+ at the user's choice; the programs
# take it under the GPL, version 2 or later. Its copyright file says so.
if [ -n "$uchardet_parent" ]; then
  uchardet_copyright=$(first_file "$uchardet_parent"/uchardet-*/debian/copyright) \
    || die "no uchardet debian/copyright under $uchardet_parent"
  grep -q 'GPL-2+' "$uchardet_copyright" || die "no GPL-2+ licence in $uchardet_copyright"
  {
    echo "uchardet, universal character-set detection library"
    echo "Copyright and licences as recorded by Debian's uchardet package; the"
    echo "programs use it under the GNU General Public License, version 2 or later,"
    echo "whose text follows the copyright file."
    echo
    cat "$uchardet_copyright"
    echo
    echo
    cat /usr/share/common-licenses/GPL-2
  } | crlf > "$out/uchardet.txt"
fi

# stb (image decoding and PNG writing): its code is compiled into the
# programs from Debian's headers; public domain or the MIT (expat) licence.
stb_copyright=/usr/share/doc/libstb-dev/copyright
[ -f "$stb_copyright" ] || die "no $stb_copyright (apt-get install libstb-dev)"
{
  echo "stb single-file libraries (stb_image, stb_image_write), by Sean Barrett"
  echo "and contributors. Copyright and licences as recorded by Debian's"
  echo "libstb-dev package (public domain, or the MIT licence at the user's"
  echo "choice):"
  echo
  cat "$stb_copyright"
} | crlf > "$out/stb.txt"

# libdeflate (the PNG files' compressor): the MIT (expat) licence, as its
# copyright file records.
libdeflate_copyright=$(first_file ${libdeflate_parent:+"$libdeflate_parent"/libdeflate-*/debian/copyright} \
  /usr/share/doc/libdeflate0/copyright /usr/share/doc/libdeflate-dev/copyright) \
  || die "no libdeflate copyright file (apt-get install libdeflate-dev)"
grep -q 'Permission is hereby granted' "$libdeflate_copyright" \
  || die "no MIT licence in $libdeflate_copyright"
{
  echo "libdeflate, by Eric Biggers. Copyright and licence as recorded by"
  echo "Debian's libdeflate package (the MIT licence):"
  echo
  cat "$libdeflate_copyright"
} | crlf > "$out/libdeflate.txt"

# libjpeg-turbo (the JPEG reader): the IJG licence, the modified BSD licence
# and the zlib licence, as its copyright file records. The IJG licence asks
# that the documentation say the following.
jpeg_copyright=$(first_file ${jpeg_parent:+"$jpeg_parent"/libjpeg-turbo-*/debian/copyright} \
  /usr/share/doc/libjpeg62-turbo/copyright /usr/share/doc/libjpeg62-turbo-dev/copyright) \
  || die "no libjpeg-turbo copyright file (apt-get install libjpeg62-turbo-dev)"
grep -q 'Independent JPEG Group' "$jpeg_copyright" || die "no IJG licence in $jpeg_copyright"
{
  echo "libjpeg-turbo. This software is based in part on the work of the"
  echo "Independent JPEG Group. Copyright and licences as recorded by Debian's"
  echo "libjpeg-turbo package (the IJG licence, the modified BSD licence and the"
  echo "zlib licence):"
  echo
  cat "$jpeg_copyright"
} | crlf > "$out/libjpeg-turbo.txt"

# libpng (the PNG reader) and zlib (its inflater): the libpng licence and
# the zlib licence, as their copyright files record.
png_copyright=$(first_file ${png_parent:+"$png_parent"/libpng/libpng1.6-*/debian/copyright} \
  /usr/share/doc/libpng16-16/copyright /usr/share/doc/libpng-dev/copyright) \
  || die "no libpng copyright file (apt-get install libpng-dev)"
zlib_copyright=$(first_file ${png_parent:+"$png_parent"/zlib/zlib-*/debian/copyright} \
  /usr/share/doc/zlib1g/copyright /usr/share/doc/zlib1g-dev/copyright) \
  || die "no zlib copyright file (apt-get install zlib1g-dev)"
grep -q 'Glenn Randers-Pehrson' "$png_copyright" || die "no libpng licence in $png_copyright"
grep -q 'Jean-loup Gailly' "$zlib_copyright" || die "no zlib licence in $zlib_copyright"
{
  echo "libpng. Copyright and licence as recorded by Debian's libpng1.6 package"
  echo "(the libpng licence):"
  echo
  cat "$png_copyright"
} | crlf > "$out/libpng.txt"
{
  echo "zlib, by Jean-loup Gailly and Mark Adler. Copyright and licence as"
  echo "recorded by Debian's zlib package (the zlib licence):"
  echo
  cat "$zlib_copyright"
} | crlf > "$out/zlib.txt"

crlf > "$out/LICENSES.txt" <<'TEXT'
Licences of varkel4.exe, tirrel.exe and varkel4-cli.exe and of the libraries
built into them
================================================================================

Varkel4.txt       The programs themselves. GNU General Public License,
                  version 2 or (at your option) any later version.

LZO.txt           LZO, the compression library that unpacks the archives'
                  compressed entries. GNU General Public License, version 2.

GCC-runtime.txt   libgcc and libstdc++, the runtime of the C++ compiler.
                  GNU General Public License, version 3, with the GCC Runtime
                  Library Exception.

winpthreads.txt   winpthreads, the threads library of MinGW-w64. MIT (expat)
                  licence and the other terms listed there.

stb.txt           stb_image and stb_image_write, which decode the BMP, TGA
                  and GIF images shown and converted. Public domain or MIT
                  licence.

libjpeg-turbo.txt libjpeg-turbo, which decodes JPEG images. IJG licence,
                  modified BSD licence and zlib licence. This software is
                  based in part on the work of the Independent JPEG Group.

libpng.txt        libpng, which decodes PNG images. libpng licence.

zlib.txt          zlib, which libpng unpacks PNG images with. zlib licence.

libdeflate.txt    libdeflate, which compresses the PNG files that converted
                  images are written as. MIT licence.
TEXT
if [ -n "$uchardet_parent" ]; then
  crlf >> "$out/LICENSES.txt" <<'TEXT'

uchardet.txt      uchardet, which helps choose the code page of the archives'
                  names. GNU General Public License, version 2 or later (one
                  of its three licences).
TEXT
fi
