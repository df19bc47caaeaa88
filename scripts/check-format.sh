#!/usr/bin/env bash
# Fails when a C++ file of the engine, its tests or its benchmarks differs from what
# clang-format makes of it with the committed .clang-format; prints the files and the diff.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat them in place
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' \
                                  'bench/*.h' 'bench/*.cpp' 'cmake/*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format "$f" | cmp -s - "$f"; then bad+=("$f"); fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: ${#bad[@]} file(s) differ from clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1):"
  for f in "${bad[@]}"; do
    echo "--- $f"
    clang-format "$f" | diff -u "$f" - | head -40 || true
  done
  echo "Run scripts/check-format.sh --fix to reformat them."
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
