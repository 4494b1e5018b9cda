#!/usr/bin/env bash
# The deb-src entries are derived from the configured sources, in both formats,
# and nothing else is: a disabled line, a third-party suite and a plain file
# that is not a .sources file give nothing.
set -euo pipefail
script=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/d"
cat > "$work/list" <<'L'
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/k/one.gpg] http://one.example/debian bookworm main contrib
deb http://third.example/apt stable main
L
cat > "$work/d/main.sources" <<'S'
Types: deb
URIs: http://two.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /k/two.gpg

Types: deb
URIs: https://vendor.example/node
Suites: nodistro
Components: main
S
printf 'Types: deb\nURIs: http://off.example\nSuites: bookworm\nComponents: main\n' > "$work/d/off.sources.disabled"
expected='Types: deb-src
URIs: http://one.example/debian
Suites: bookworm
Components: main contrib
Signed-By: /k/one.gpg

Types: deb-src
URIs: http://two.example/debian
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
