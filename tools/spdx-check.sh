#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Lists the source files that do not name their licence: every C and C++
# source and header, resource script, CMake file, shell and Python script and
# Makefile must carry an "SPDX-License-Identifier:" line within its first
# lines (after a #! line, an encoding line or a file comment's first lines).
#   spdx-check.sh [SOURCE_DIR]
# Prints one path per line, relative to SOURCE_DIR (default: this checkout),
# and exits 1 when any file lacks the line, 0 when none does.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
# How far into a file the line may stand.
head_lines=5

# The files of the source tree: what git tracks in a checkout, otherwise
# everything below the folder but the build tree.
list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$PWD" ]; then
    git ls-files -z
  else
    find . -path ./build -prune -o -type f -print0 | sed -z 's|^\./||'
  fi
}

is_source() {
  case ${1##*/} in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.inl | *.rc) return 0 ;;
    CMakeLists.txt | *.cmake) return 0 ;;
    *.sh | *.bash | *.py) return 0 ;;
    Makefile | GNUmakefile | *.mk) return 0 ;;
  esac
  return 1
}

missing=0
while IFS= read -r -d '' file; do
  is_source "$file" || continue
  [ -f "$file" ] || continue
  if ! head -n "$head_lines" -- "$file" | grep -q 'SPDX-License-Identifier:'; then
    echo "$file"
    missing=$((missing + 1))
  fi
done < <(list_files)

if [ "$missing" -gt 0 ]; then
  echo "spdx-check: $missing source files lack an SPDX-License-Identifier line" >&2
  exit 1
fi
