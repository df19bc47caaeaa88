#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it first installs, with apt,
# whatever the build needs and is missing (as root, or through sudo).
#
# Three builds, each with its own CTest run:
#   default  Linux x86-64 (build/default)
#   mingw64  lumetra64.dll, tested under wine (build/mingw64)
#   mingw32  lumetra32.dll, tested under wine (build/mingw32)
# The golden scenario runs in all three; the Windows builds compare their results with the
# Linux build's (and mingw32 with mingw64's), so the builds run in this order.
# LUMETRA_SKIP_WINDOWS=1 runs the Linux build only.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
presets=(default)
[ "${LUMETRA_SKIP_WINDOWS:-0}" = 1 ] || presets+=(mingw64 mingw32)

failed=()
for preset in "${presets[@]}"; do
  start=$SECONDS
  echo "=== ${preset}: configure, build, test"
  if cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" &&
     ctest --preset "$preset" -j "$jobs"; then
    echo "=== ${preset}: passed in $((SECONDS - start)) s"
  else
    echo "=== ${preset}: FAILED after $((SECONDS - start)) s"
    failed+=("$preset")
  fi
done

if [[ " ${presets[*]} " == *" mingw32 "* ]] && ! wine --version >/dev/null 2>&1; then
  echo "NOTE: this machine cannot run 32-bit x86 programs, so lumetra32.dll was built and its"
  echo "      export table checked, but its tests and golden run under wine were skipped."
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
