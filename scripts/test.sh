#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it first installs, with apt,
# whatever the build needs and is missing (as root, or through sudo).
#
# Four builds, each with its own CTest run:
#   default  Linux x86-64 (build/default)
#   linux32  liblumetra32.so, 32-bit x86 Linux with the flags of lumetra32.dll, tested under
#            qemu-i386 (build/linux32)
#   mingw64  lumetra64.dll, tested under wine (build/mingw64)
#   mingw32  lumetra32.dll, tested under wine (build/mingw32)
# then scripts/test-reliability.sh (sanitizers, stress, fuzz) when it exists.
#
# The golden scenario runs in every build; each compares its results with the Linux build's
# (mingw32 with mingw64's too), and the end of this script with all of them. So the Linux build
# runs first; then linux32 runs beside mingw64 followed by mingw32 (two lanes on the machine's
# two cores, each build with its log in build/<preset>.log, shown when it ends).
#
# LUMETRA_SKIP_WINDOWS=1 leaves out the two Windows builds, LUMETRA_SKIP_LINUX32=1 the linux32
# build, LUMETRA_SKIP_RELIABILITY=1 the reliability script; LUMETRA_SERIAL=1 runs the builds one
# after the other.
set -euo pipefail
cd "$(dirname "$0")/.."

script_start=$SECONDS
timings=()
timing() { timings+=("$(printf '%-12s %5d s' "$1" "$2")"); }

start=$SECONDS
scripts/install-deps.sh
timing "install" $((SECONDS - start))

jobs=$(nproc 2>/dev/null || echo 2)
run_linux32=1
run_windows=1
[ "${LUMETRA_SKIP_LINUX32:-0}" = 1 ] && run_linux32=0
[ "${LUMETRA_SKIP_WINDOWS:-0}" = 1 ] && run_windows=0

failed=()
passed=()
mkdir -p build

# Configures, builds and tests one preset with `build_jobs` compile jobs; its output goes to
# stdout, or to build/<preset>.log when a second argument says so.
run_preset() {
  local preset=$1 build_jobs=$2 start=$SECONDS
  echo "=== ${preset}: configure, build, test"
  if cmake --preset "$preset" && cmake --build --preset "$preset" -j "$build_jobs" &&
     ctest --preset "$preset" -j "$jobs"; then
    echo "=== ${preset}: passed in $((SECONDS - start)) s"
    return 0
  fi
  echo "=== ${preset}: FAILED after $((SECONDS - start)) s"
  return 1
}

# Runs presets one after the other into build/lane-<name>.log; records their times and
# failures in build/lane-<name>.status.
run_lane() {
  local name=$1 build_jobs=$2
  shift 2
  : >"build/lane-${name}.status"
  for preset in "$@"; do
    local start=$SECONDS
    if run_preset "$preset" "$build_jobs" >"build/${preset}.log" 2>&1; then
      echo "$preset $((SECONDS - start)) passed" >>"build/lane-${name}.status"
    else
      echo "$preset $((SECONDS - start)) FAILED" >>"build/lane-${name}.status"
    fi
  done
}

# 1. The Linux build, whose golden results the others compare with.
start=$SECONDS
if run_preset default "$jobs"; then passed+=(default); else failed+=(default); fi
timing default $((SECONDS - start))

# 2. The 32-bit Linux build and the two Windows builds.
lane_a=()
lane_b=()
[ $run_linux32 = 1 ] && lane_a+=(linux32)
[ $run_windows = 1 ] && lane_b+=(mingw64 mingw32)
if [ ${#lane_a[@]} -ne 0 ] || [ ${#lane_b[@]} -ne 0 ]; then
  start=$SECONDS
  if [ "${LUMETRA_SERIAL:-0}" = 1 ] || [ ${#lane_a[@]} -eq 0 ] || [ ${#lane_b[@]} -eq 0 ]; then
    run_lane a "$jobs" "${lane_a[@]}" "${lane_b[@]}"
    lanes=(a)
  else
    echo "=== ${lane_a[*]} beside ${lane_b[*]} (logs: build/<preset>.log)"
    run_lane a "$jobs" "${lane_a[@]}" &
    lane_a_pid=$!
    run_lane b "$jobs" "${lane_b[@]}" &
    lane_b_pid=$!
    wait $lane_a_pid $lane_b_pid || true
    lanes=(a b)
  fi
  for lane in "${lanes[@]}"; do
    while read -r preset seconds result; do
      cat "build/${preset}.log"
      timing "$preset" "$seconds"
      if [ "$result" = passed ]; then passed+=("$preset"); else failed+=("$preset"); fi
    done <"build/lane-${lane}.status"
  done
  timing "lanes" $((SECONDS - start))
fi

if [[ " ${passed[*]} " == *" mingw32 "* ]] && ! wine --version >/dev/null 2>&1; then
  echo "NOTE: this machine cannot run 32-bit x86 programs, so lumetra32.dll was built and its"
  echo "      export table checked, but its unit suite (not built) and golden run under wine were"
  echo "      skipped; the linux32 build ran both with the same 32-bit arithmetic under qemu-i386."
fi

# 3. The golden results of every build that passed (a skipped run leaves none) must be the same.
results=()
for preset in "${passed[@]}"; do
  [ "$preset" = default ] && continue
  [ -f "build/${preset}/golden/result.txt" ] && results+=("build/${preset}/golden/result.txt")
done
if [[ " ${passed[*]} " == *" default "* ]] && [ ${#results[@]} -ne 0 ]; then
  echo "=== golden results"
  for f in build/default/golden/result.txt "${results[@]}"; do
    echo "  $(grep '^total ' "$f") ${f%/golden/result.txt}"
  done
  old_ifs=$IFS
  IFS=";"
  peers="${results[*]}"
  IFS=$old_ifs
  cmake -DRESULT=build/default/golden/result.txt "-DPEERS=${peers}" \
        -P tests/golden/compare.cmake || failed+=(golden)
fi

# 4. Sanitizers, stress and fuzzing.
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
