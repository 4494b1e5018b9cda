#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the builds and tests need on a Debian 12 machine. Idempotent:
# a package already present is not fetched again. Needs root for apt-get;
# without root it only reports what is missing.
set -euo pipefail

pkgs=(
  cmake make ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev googletest liblzo2-dev lzop libuchardet-dev libstb-dev libdeflate-dev nettle-dev
  libjpeg62-turbo-dev libpng-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 xvfb xauth xdotool imagemagick fonts-wqy-microhei locales
  dpkg-dev zip unzip 7zip time python3 groff-base
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The 32-bit programs' tests run under 32-bit Wine, a package of the i386
# architecture.
have_i386=0
if dpkg --print-architecture | grep -qx i386 || dpkg --print-foreign-architectures | grep -qx i386; then
  have_i386=1
fi

# The MinGW builds fetch the source packages of LZO, uchardet, libdeflate,
# libjpeg-turbo, libpng and zlib, which needs a deb-src index.
have_src=0
if apt-cache showsrc lzo2 2>/dev/null | grep -q '^Package: lzo2'; then have_src=1; fi

# The browser's language tests start it under these locales; the code page
# tests run under the last three and a Western one (file names under Wine
# need a UTF-8 locale that exists).
locales_wanted=(zh_CN.UTF-8 zh_TW.UTF-8 ja_JP.UTF-8 en_US.UTF-8)
missing_locales=()
for l in "${locales_wanted[@]}"; do
  short=$(echo "$l" | sed 's/UTF-8/utf8/')
  locale -a 2>/dev/null | grep -qx "$short" || missing_locales+=("$l")
done

generate_locales() {
  [ ${#missing_locales[@]} -gt 0 ] || return 0
  for l in "${missing_locales[@]}"; do
    if grep -qE "^# *$l UTF-8" /etc/locale.gen; then
      sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -qE "^$l UTF-8" /etc/locale.gen; then
      echo "$l UTF-8" >> /etc/locale.gen
    fi
  done
  locale-gen >/dev/null
  echo "setup-machine: generated locales ${missing_locales[*]}"
}

if [ ${#missing[@]} -eq 0 ] && [ $have_src = 1 ]; then
  if [ ${#missing_locales[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
      generate_locales
    else
      echo "setup-machine: missing locales (run as root to generate): ${missing_locales[*]}" >&2
    fi
  fi
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup-machine: missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  # Only needed while build/deps holds no cross-compiled LZO yet.
  echo "setup-machine: no deb-src index for lzo2 (run as root to add one)" >&2
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if [ $have_i386 = 0 ]; then
  dpkg --add-architecture i386
  echo "setup-machine: added the i386 architecture"
fi
# The MinGW builds cross-compile LZO from Debian's own source package. The
# source entries mirror the machine's own configured package sources (same
# addresses, suites and keys, type deb-src): a machine may reach only the
# mirror it was set up with.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  "$(dirname "${BASH_SOURCE[0]}")/apt-source-entries.sh" > /etc/apt/sources.list.d/varkel-deb-src.sources.new
  if [ -s /etc/apt/sources.list.d/varkel-deb-src.sources.new ]; then
    mv /etc/apt/sources.list.d/varkel-deb-src.sources.new /etc/apt/sources.list.d/varkel-deb-src.sources
  else
    rm -f /etc/apt/sources.list.d/varkel-deb-src.sources.new
    echo "setup-machine: no Debian package source configured to derive a deb-src entry from" >&2
  fi
fi
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "setup-machine: installed ${missing[*]}"
fi
generate_locales
