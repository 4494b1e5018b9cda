# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the MinGW dependency recipes (build-lzo.sh, build-uchardet.sh),
# which source it: finding the cross tools, and fetching a Debian source
# package once.

# Prints the first of the given programs that is on the PATH.
dep_first_tool() {
  local c
  for c in "$@"; do
    if command -v "$c" >/dev/null 2>&1; then echo "$c"; return 0; fi
  done
  return 1
}

# dep_fetch PACKAGE: `apt-get source` of the newest version the index
# lists, or, when a mirror no longer holds its files (a security update
# whose source has moved on), of the next older version that it holds.
dep_fetch() {
  local package=$1 version
  apt-get source -qq "$package" >/dev/null 2>&1 && return 0
  for version in $(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V -u); do
    find . -mindepth 1 -maxdepth 1 ! -name .fetch.lock -exec rm -rf {} +
    apt-get source -qq "$package=$version" >/dev/null 2>&1 && return 0
  done
  return 1
}

# dep_source TAG PACKAGE PATTERN MARKER SRCROOT: sets `srcdir` to the newest
# unpacked folder PATTERN under SRCROOT that holds the file MARKER, fetching
# PACKAGE with `apt-get source` when there is none. Two targets may be built
# at once (make -j): the second waits for the first's fetch instead of
# unpacking over it.
dep_source() {
  local tag=$1 package=$2 pattern=$3 marker=$4 srcroot=$5
  mkdir -p "$srcroot"
  srcdir=$(find "$srcroot" -maxdepth 1 -type d -name "$pattern" | sort | tail -n 1)
  [ -n "$srcdir" ] && [ -f "$srcdir/$marker" ] && return 0
  echo "$tag: fetching Debian's $package source package into $srcroot"
  exec 9>"$srcroot/.fetch.lock"
  flock 9
  srcdir=$(find "$srcroot" -maxdepth 1 -type d -name "$pattern" | sort | tail -n 1)
  if [ -z "$srcdir" ] || [ ! -f "$srcdir/$marker" ]; then
    # Whatever an interrupted fetch left would stop dpkg-source from unpacking.
    find "$srcroot" -mindepth 1 -maxdepth 1 ! -name .fetch.lock -exec rm -rf {} +
    (cd "$srcroot" && dep_fetch "$package") || {
      echo "$tag: 'apt-get source $package' failed; is a deb-src entry configured and dpkg-dev installed?" >&2
      echo "$tag: (tools/setup-machine.sh sets both up when run as root)" >&2
      exit 1
    }
    srcdir=$(find "$srcroot" -maxdepth 1 -type d -name "$pattern" | sort | tail -n 1)
  fi
  exec 9>&-
  if [ -z "$srcdir" ] || [ ! -f "$srcdir/$marker" ]; then
    echo "$tag: unpacked source not found under $srcroot" >&2
    exit 1
  fi
}
