#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# `make install` staged with DESTDIR, then `make uninstall`: the files land
# where a Linux user looks for them, work from there, and go again without
# taking anything else along.
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
set -u
cmake=$1 build=$2 source=$3 version=$4
stage=$PWD/stage
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$stage" && mkdir -p "$stage/usr/local/bin" "$stage/usr/local/share/man/man1"
# Somebody else's files in the shared folders, which uninstalling must leave.
: > "$stage/usr/local/bin/other-tool"
: > "$stage/usr/local/share/man/man1/other-tool.1"

# The default component only, so that this test writes a manifest of its own
# (install_manifest_Unspecified.txt) and not the one of a real install.
if ! DESTDIR=$stage "$cmake" --install "$build" --prefix /usr/local --component Unspecified >install.log 2>&1; then
    cat install.log
    echo "FAIL: the install failed"
    exit 1
fi
manifest=$build/install_manifest_Unspecified.txt
cp "$manifest" manifest.txt || { echo "FAIL: no install manifest"; exit 1; }

expected=$(printf '%s\n' \
    usr/local/bin/other-tool \
    usr/local/bin/varkel4-cli \
    usr/local/share/bash-completion/completions/varkel4-cli \
    usr/local/share/doc/varkel4-cli/README.md \
    usr/local/share/man/man1/other-tool.1 \
    usr/local/share/man/man1/varkel4-cli.1)
files=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ $files != "$expected" ]]; then
    fail "the installed tree differs:"
    diff <(echo "$expected") <(echo "$files") | sed 's/^/    /'
fi
# The manifest lists the paths without DESTDIR.
manifest_expected=$(grep -v other-tool <<<"$expected" | sed "s|^|/|")
[[ $(LC_ALL=C sort manifest.txt) == "$manifest_expected" ]] || fail "the manifest lists other files: $(cat manifest.txt)"

[[ -x $stage/usr/local/bin/varkel4-cli ]] || fail "the program is not executable"
out=$("$stage/usr/local/bin/varkel4-cli" --version 2>&1)
[[ $out == "varkel4-cli $version" ]] || fail "--version printed '$out'"
cmp -s "$stage/usr/local/share/man/man1/varkel4-cli.1" "$source/packaging/varkel4-cli.1" \
    || fail "the installed manual page differs from the source"
cmp -s "$stage/usr/local/share/bash-completion/completions/varkel4-cli" "$source/packaging/varkel4-cli.bash" \
    || fail "the installed completion differs from the source"

# Uninstall from the manifest with the same DESTDIR; a file already removed
# by hand is no error.
rm -f "$stage/usr/local/share/doc/varkel4-cli/README.md"
if ! DESTDIR=$stage "$cmake" -DMANIFEST="$PWD/manifest.txt" -P "$source/packaging/uninstall.cmake" >uninstall.log 2>&1; then
    cat uninstall.log
    fail "the uninstall failed"
fi
left=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $left == $'usr/local/bin/other-tool\nusr/local/share/man/man1/other-tool.1' ]] \
    || fail "after the uninstall the tree holds: $left"
[[ ! -e $stage/usr/local/share/doc/varkel4-cli ]] || fail "the documentation folder stayed"
[[ -d $stage/usr/local/bin ]] || fail "the shared bin folder went too"
[[ ! -e manifest.txt ]] || fail "the manifest of the removed install stayed"

# A second uninstall has nothing to go by and says so.
if DESTDIR=$stage "$cmake" -DMANIFEST="$PWD/manifest.txt" -P "$source/packaging/uninstall.cmake" >again.log 2>&1; then
    fail "an uninstall without a manifest succeeded"
elif ! grep -q 'Nothing to uninstall' again.log; then
    fail "an uninstall without a manifest said: $(cat again.log)"
fi

[[ $failures == 0 ]] && echo "install and uninstall ok" || echo "$failures failures"
[[ $failures == 0 ]]
