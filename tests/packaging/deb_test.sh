#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package of varkel4-cli, made from this build the way `make deb`
# makes it: its fields, its files, its dependencies against what the program
# really loads, and the program run from a scratch root it is unpacked into.
#   deb_test.sh CPACK BUILD_DIR MANPAGE VERSION PREFIX BINDIR MANDIR DATAROOTDIR
# PREFIX is the package's install prefix, the others the build's install
# folders relative to it, as the build's install rules use them.
set -u
cpack=$1 build=$2 manpage=$3 version=$4
prefix=${5#/} bindir=$6 mandir=$7 datarootdir=$8
# Where the files stand inside the package (and below an unpacked root).
bin=$prefix/$bindir/varkel4-cli
man=$prefix/$mandir/man1/varkel4-cli.1.gz
doc=$prefix/$datarootdir/doc/varkel4-cli
completion=$prefix/$datarootdir/bash-completion/completions/varkel4-cli
scratch=$PWD
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch/pkg" "$scratch/root" && mkdir -p "$scratch/pkg"
if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack could not make the package"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/pkg/varkel4-cli_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
    ls "$scratch/pkg"
    echo "FAIL: no $(basename "$deb")"
    exit 1
fi
echo "package: $(basename "$deb")"

# ---- control fields
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=varkel4-cli" "Version=$version" "Architecture=$arch" "Section=utils"; do
    [[ $(field "${pair%%=*}") == "${pair#*=}" ]] || fail "${pair%%=*} is '$(field "${pair%%=*}")', not '${pair#*=}'"
done
depends=$(field Depends)
echo "Depends: $depends"
# Every shared library the program loads comes from a package the package
# depends on (dpkg-shlibdeps reads the same, this checks it was run).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
depends_names=" $(echo "$depends" | sed 's/([^)]*)//g; s/[,|]/ /g') "
while read -r lib; do
    # The package that installed a file of exactly that name in the library
    # folder of this architecture (other architectures' copies, such as
    # 32-bit compatibility libraries, do not count).
    found=$(dpkg -S "$lib" 2>/dev/null | awk -v l="$lib" -v m="/$multiarch/" \
        '{n = split($NF, part, "/"); if (part[n] == l && index($NF, m)) {sub(/:.*/, "", $1); print $1; exit}}')
    if [[ -z $found ]]; then
        fail "no package holds $lib"
    elif [[ $depends_names != *" $found "* ]]; then
        fail "the program loads $lib from $found, which Depends does not name"
    fi
done < <(readelf -d "$build/cli/varkel4-cli" | awk -F'[][]' '/NEEDED/ {print $2}')
for lib in liblzo2-2 libjpeg62-turbo libpng16-16; do
    [[ $depends_names == *" $lib "* ]] || fail "Depends does not name $lib"
done

# ---- files
expected=$(printf './%s\n' "$bin" "$completion" "$doc/README.md" "$doc/changelog.gz" \
    "$doc/copyright" "$man" | LC_ALL=C sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
if [[ $files != "$expected" ]]; then
    fail "the package holds other files than expected:"
    diff <(echo "$expected") <(echo "$files") | sed 's/^/    /'
fi
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $2 != "root/root" {print "FAIL: not owned by root: " $6; bad = 1} END {exit bad}' \
    || failures=$((failures + 1))
dpkg-deb -c "$deb" | awk -v f="./$bin" '$1 == "-rwxr-xr-x" && $6 == f {ok = 1} END {exit !ok}' \
    || fail "$bin is not 0755"

# ---- unpacked into a scratch root
dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
program=$scratch/root/$bin
out=$("$program" --version 2>&1)
[[ $out == "varkel4-cli $version" ]] || fail "--version printed '$out'"
echo "--version: $out"
"$program" --help >/dev/null || fail "--help did not succeed"
if readelf -S "$program" | grep -qE '\.(debug_info|symtab)'; then
    fail "the packaged program is not stripped"
fi
if ! gzip -t "$scratch/root/$man" 2>/dev/null; then
    fail "the manual page is not a valid gzip file"
elif ! cmp -s <(gzip -dc "$scratch/root/$man") "$manpage"; then
    fail "the packaged manual page differs from $manpage"
fi
zgrep -q "varkel4-cli ($version)" "$scratch/root/$doc/changelog.gz" \
    || fail "the changelog has no entry for $version"

# ---- the copyright file, in Debian's machine-readable format: the format's
# header, every file of the package under GPL-2+, and that licence's terms
# pointing at the system's copy of its text
copyright=$scratch/root/$doc/copyright
paragraph() { awk -v RS= -v first="$1" 'index($0, first) == 1 {print; exit}' "$copyright"; }
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file does not start with the machine-readable Format line"
every_file=$(paragraph 'Files: *')
[[ $every_file == *$'\nCopyright: '* && $every_file == *$'\nLicense: GPL-2+'* ]] \
    || fail "the copyright file has no 'Files: *' paragraph under GPL-2+ with a Copyright"
terms=$(paragraph 'License: GPL-2+')
[[ $terms == *"either version 2 of the License, or"*"/usr/share/common-licenses/GPL-2"* ]] \
    || fail "the copyright file's GPL-2+ paragraph lacks the terms or the path of the text"
# Every line is a field, a continuation (one leading space) or a blank line
# between paragraphs.
grep -nvE '^([A-Za-z-]+: ?.*| .+|)$' "$copyright" | sed 's/^/    /' | grep . \
    && fail "the copyright file has lines that are neither fields nor continuations"

# ---- Debian's own checker, where it is installed
if command -v lintian >/dev/null; then
    report=$(lintian --fail-on error,warning "$deb" 2>&1)
    rc=$?
    grep -v 'running with root privileges' <<<"$report"
    ((rc == 0)) || fail "lintian found errors or warnings"
else
    echo "(lintian is not installed; not run)"
fi

[[ $failures == 0 ]] && echo "package ok" || echo "$failures failures"
[[ $failures == 0 ]]
