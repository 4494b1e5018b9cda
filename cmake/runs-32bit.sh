#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Whether this machine can run the 32-bit programs' tests: the 32-bit Wine is
# a 32-bit Linux program, so starting it asks the kernel to run 32-bit code.
# Exit 0: it can. Exit 1: the kernel cannot run 32-bit code (it has no IA-32
# emulation, or has it switched off). Exit 2: 32-bit Wine is not installed,
# which tools/setup-machine.sh mends.
wine=${VARKEL_WINE32:-/usr/lib/wine/wine}
if [ ! -e "$wine" ]; then
  echo "runs-32bit: $wine is missing (32-bit Wine, package wine32:i386)" >&2
  exit 2
fi
out=$("$wine" --version 2>&1)
rc=$?
if [ $rc = 0 ]; then
  exit 0
fi
# 126: the kernel refused the program (exec format error).
if [ $rc = 126 ] || [[ "$out" == *"Exec format error"* ]]; then
  exit 1
fi
echo "runs-32bit: $wine --version failed ($rc): $out" >&2
exit 2
