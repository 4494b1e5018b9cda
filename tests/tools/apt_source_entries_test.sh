#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The deb-src entries are derived from the configured sources, in both formats,
# and nothing else is: a disabled line, a third-party suite and a plain file
# that is not a .sources file give nothing. The addresses are stand-ins: the
# script copies them as they stand, whatever they are.
set -euo pipefail
script=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/d"
cat > "$work/list" <<'L'
# deb MIRROR-COMMENTED bookworm main
deb [arch=amd64 signed-by=/k/one.gpg] MIRROR-ONE bookworm main contrib
deb REPO-THIRD-PARTY stable main
L
cat > "$work/d/main.sources" <<'S'
Types: deb
URIs: MIRROR-TWO
Suites: bookworm bookworm-updates
Components: main
Signed-By: /k/two.gpg

Types: deb
URIs: REPO-VENDOR
Suites: nodistro
Components: main
S
printf 'Types: deb\nURIs: MIRROR-DISABLED\nSuites: bookworm\nComponents: main\n' > "$work/d/off.sources.disabled"
expected='Types: deb-src
URIs: MIRROR-ONE
Suites: bookworm
Components: main contrib
Signed-By: /k/one.gpg

Types: deb-src
URIs: MIRROR-TWO
Suites: bookworm bookworm-updates
Components: main
Signed-By: /k/two.gpg
'
actual=$(CODENAME=bookworm "$script" "$work/list" "$work/d"; echo x)
actual=${actual%x}
if [ "$actual" != "$expected"$'\n' ]; then
  echo "unexpected entries:"; printf '%s' "$actual"; exit 1
fi
echo "deb-src entries as expected"
