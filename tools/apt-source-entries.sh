#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints deb-src entries (deb822 format) for the Debian package sources this
# machine is configured with: every enabled "deb" entry of the one-line
# sources.list files and every "Types: deb" stanza of the .sources files,
# with the same addresses, suites, components and signing key. Only entries
# for this release's suites (VERSION_CODENAME of /etc/os-release, or the
# CODENAME variable) are kept: third-party repositories have suites of their
# own and no sources to offer.
#   tools/apt-source-entries.sh [sources.list] [sources.list.d]
set -euo pipefail
list=${1:-/etc/apt/sources.list}
dir=${2:-/etc/apt/sources.list.d}
codename=${CODENAME:-$( . /etc/os-release 2>/dev/null; echo "${VERSION_CODENAME:-bookworm}")}

# One-line format: deb [options] URI suite [component...]
if [ -f "$list" ]; then
  grep -E '^[[:space:]]*deb[[:space:]]' "$list" | while read -r _ rest; do
    signed=
    if [[ $rest == \[* ]]; then
      opts=${rest%%]*}; opts=${opts#[}; rest=${rest#*]}
      for o in $opts; do [[ $o == signed-by=* ]] && signed=${o#signed-by=}; done
    fi
    read -r uri suite components <<<"$rest"
    [[ $suite == "$codename"* ]] || continue
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: $components"
    [ -n "$signed" ] && echo "Signed-By: $signed"
    echo
  done
fi

# deb822 format: stanzas separated by blank lines.
for f in "$dir"/*.sources; do
  [ -f "$f" ] || continue
  awk -v codename="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && suites ~ ("(^| )" codename)) {
        print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
        print "Components: " comps
        if (signed != "") print "Signed-By: " signed
        print ""
      }
      types = uris = suites = comps = signed = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/      { sub(/^Types:[[:space:]]*/, ""); types = $0; next }
    /^URIs:/       { sub(/^URIs:[[:space:]]*/, ""); uris = $0; next }
    /^Suites:/     { sub(/^Suites:[[:space:]]*/, ""); suites = $0; next }
    /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0; next }
    /^Signed-By:/  { sub(/^Signed-By:[[:space:]]*/, ""); signed = $0; next }
    END { flush() }
  ' "$f"
done
