#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it first installs, with apt,
# whatever the build needs and is missing (as root, or through sudo).
#
# The C++ sources are checked against .clang-format first (scripts/check-format.sh). Then four
# builds, each with its own CTest run:
#   default  Linux x86-64 (build/default)
#   linux32  liblumetra32.so, 32-bit x86 Linux with the flags of lumetra32.dll, tested under
#            qemu-i386 (build/linux32)
#   mingw64  lumetra64.dll, tested under wine (build/mingw64)
#   mingw32  lumetra32.dll, tested under wine (build/mingw32)
# then the release archive made from these four builds (scripts/package.sh) and its test
# (scripts/test-package.sh), then scripts/test-reliability.sh (sanitizers, stress, fuzz).
#
# The golden scenario runs in every build; each compares its results with the Linux build's
# (mingw32 with mingw64's too), and the end of this script compares all of them, so the Linux
# build runs first. The builds run one after the other, each with every core: on two cores,
# running two builds side by side took as long.
#
# LUMETRA_SKIP_WINDOWS=1 leaves out the two Windows builds, LUMETRA_SKIP_LINUX32=1 the linux32
# build, LUMETRA_SKIP_RELIABILITY=1 the reliability script.
set -euo pipefail
cd "$(dirname "$0")/.."

script_start=$SECONDS
timings=()
timing() { timings+=("$(printf '%-12s %5d s' "$1" "$2")"); }

start=$SECONDS
scripts/install-deps.sh
timing "install" $((SECONDS - start))

failed=()
passed=()

# Formatting first: a diff from .clang-format fails the run, the builds still go on.
echo "=== format: scripts/check-format.sh"
scripts/check-format.sh || failed+=(format)

jobs=$(nproc 2>/dev/null || echo 2)
presets=(default)
[ "${LUMETRA_SKIP_LINUX32:-0}" = 1 ] || presets+=(linux32)
[ "${LUMETRA_SKIP_WINDOWS:-0}" = 1 ] || presets+=(mingw64 mingw32)

for preset in "${presets[@]}"; do
  start=$SECONDS
  echo "=== ${preset}: configure, build, test"
  if cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" &&
     ctest --preset "$preset" -j "$jobs"; then
    echo "=== ${preset}: passed in $((SECONDS - start)) s"
    passed+=("$preset")
  else
    echo "=== ${preset}: FAILED after $((SECONDS - start)) s"
    failed+=("$preset")
  fi
  timing "$preset" $((SECONDS - start))
done

if [[ " ${passed[*]} " == *" mingw32 "* ]] && ! wine --version >/dev/null 2>&1; then
  if [ "${LUMETRA_WINE32_EMULATION:-1}" != 0 ] && command -v qemu-i386 >/dev/null; then
    echo "NOTE: this machine cannot run 32-bit x86 programs; wine's 32-bit loader ran the"
    echo "      lumetra32.dll tests under qemu-i386."
  else
    echo "NOTE: this machine cannot run 32-bit x86 programs, so lumetra32.dll was built and its"
    echo "      export table checked, but its unit suite (not built) and golden run under wine were"
    echo "      skipped; the linux32 build ran both with the same 32-bit arithmetic under qemu-i386."
  fi
fi

# The golden results of every build that passed (a skipped run leaves none) must be the same,
# and so must their replays of the committed recording of the demo (golden/replay.txt).
for kind in result replay; do
  results=()
  for preset in "${passed[@]}"; do
    [ "$preset" = default ] && continue
    [ -f "build/${preset}/golden/${kind}.txt" ] && results+=("build/${preset}/golden/${kind}.txt")
  done
  if [[ " ${passed[*]} " == *" default "* ]] && [ ${#results[@]} -ne 0 ]; then
    echo "=== golden ${kind}s"
    for f in "build/default/golden/${kind}.txt" "${results[@]}"; do
      echo "  $(grep '^total ' "$f") ${f%/golden/${kind}.txt}"
    done
    peers=$(IFS=";"; echo "${results[*]}")
    cmake "-DRESULT=build/default/golden/${kind}.txt" "-DPEERS=${peers}" \
          -P tests/golden/compare.cmake || failed+=("golden-${kind}")
  fi
done

# The release, packed from the four builds above (nothing is rebuilt), and its test.
if [ ${#passed[@]} -eq 4 ]; then
  start=$SECONDS
  echo "=== package: scripts/package.sh, scripts/test-package.sh"
  if scripts/package.sh && scripts/test-package.sh; then
    echo "=== package: passed in $((SECONDS - start)) s"
  else
    echo "=== package: FAILED after $((SECONDS - start)) s"
    failed+=(package)
  fi
  timing package $((SECONDS - start))
else
  echo "=== package: skipped (it packs the four builds, and not all of them passed or ran)"
fi

# Sanitizers, stress and fuzzing.
if [ "${LUMETRA_SKIP_RELIABILITY:-0}" != 1 ] && [ -x scripts/test-reliability.sh ]; then
  start=$SECONDS
  echo "=== reliability: scripts/test-reliability.sh"
  if scripts/test-reliability.sh; then
    echo "=== reliability: passed in $((SECONDS - start)) s"
  else
    echo "=== reliability: FAILED after $((SECONDS - start)) s"
    failed+=(reliability)
  fi
  timing reliability $((SECONDS - start))
fi

timing total $((SECONDS - script_start))
echo "=== times"
printf '  %s\n' "${timings[@]}"

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All builds passed."
