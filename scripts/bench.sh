#!/usr/bin/env bash
# Builds the release preset with the benchmarks and runs them: every scene (steady, relight,
# walk, players4, queries, record, fov), then a markdown summary.
#
#   scripts/bench.sh [--baseline REV] [benchmark flags, e.g. --benchmark_filter=steady]
#   scripts/bench.sh --recording FILE   a recorded session (LUMETRA_RECORD) as the only scene
#
# --baseline REV also builds revision REV's release benchmark (from `git archive`, in
# build/baseline/<rev>) and runs it with the same flags right before this tree's, then prints
# both tables and a side-by-side comparison with ratios (build/release/bench-compare.md). Both
# runs share the machine and its load, which is the only fair comparison on a shared machine.
#
# On a fresh Debian machine it first installs, with apt, whatever the build needs and is
# missing (as root, or through sudo); libtcod-dev is optional: without it the field-of-view
# comparison is skipped.
#
# Writes build/release/bench-results.json (every figure, Google Benchmark's JSON),
# build/release/bench-results.md (the summary, also printed at the end) and
# build/release/bench-console.txt (the full console report).
# LUMETRA_BENCH_MIN_TIME (seconds, default 0.1) is the time each benchmark runs at least.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."

required=(cmake g++ make pkg-config python3 libgtest-dev libgmock-dev googletest libbenchmark-dev
          openjdk-17-jdk-headless)
optional=(libtcod-dev)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_install() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Another apt may be running (an install in progress): wait for its lock.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$@"
}

if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then
  missing=()
  for p in "${required[@]}" "${optional[@]}"; do
    installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq -o DPkg::Lock::Timeout=600
    need=()
    for p in "${required[@]}"; do
      installed "$p" || need+=("$p")
    done
    [ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
    for p in "${optional[@]}"; do
      installed "$p" || apt_install "$p" ||
        echo "NOTE: $p could not be installed; its comparison will be skipped."
    done
  fi
else
  echo "NOTE: no apt here; assuming cmake, a C++20 compiler, a JDK, GoogleTest and Google"
  echo "      Benchmark are installed (and libtcod for the field-of-view comparison)."
fi

baseline=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    --baseline=*) baseline="${1#--baseline=}"; shift ;;
    --recording)
      [ $# -ge 2 ] || { echo "bench.sh: --recording needs a file" >&2; exit 2; }
      case "$2" in /*) args+=("--recording=$2") ;; *) args+=("--recording=$caller/$2") ;; esac
      shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
set -- "${args[@]+"${args[@]}"}"

jobs=$(nproc 2>/dev/null || echo 2)
if [ -n "$baseline" ]; then
  rev=$(git rev-parse --short "$baseline^{commit}")
  base_src=build/baseline/$rev
  if [ ! -f "$base_src/CMakeLists.txt" ]; then
    mkdir -p "$base_src"
    git archive "$rev" | tar -x -C "$base_src"
  fi
  (cd "$base_src" && cmake --preset release >/dev/null &&
   cmake --build --preset release --target lumetra_bench -j "$jobs")
fi
cmake --preset release
cmake --build --preset release --target lumetra_bench -j "$jobs"

out=build/release
min_time=${LUMETRA_BENCH_MIN_TIME:-0.1}
load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?'; }
load_start=$(load)
if [ -n "$baseline" ]; then
  echo "Running revision $rev's benchmarks first; its report goes to $base_src/bench-console.txt."
  "$base_src/build/release/bench/lumetra_bench" \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$base_src/bench-results.json" --benchmark_out_format=json \
    --lumetra_table="$base_src/bench-results.md" \
    "$@" > "$base_src/bench-console.txt" 2>&1 || {
    tail -n 30 "$base_src/bench-console.txt"
    echo "revision $rev's lumetra_bench failed"
    exit 1
  }
fi
echo "Running the benchmarks on $(nproc 2>/dev/null || echo '?') cores (a minute or two);"
echo "the full report goes to $out/bench-console.txt."
"$out/bench/lumetra_bench" \
  --benchmark_min_time="$min_time" \
  --benchmark_out="$out/bench-results.json" --benchmark_out_format=json \
  --lumetra_table="$out/bench-results.md" \
  "$@" > "$out/bench-console.txt" 2>&1 || {
  tail -n 30 "$out/bench-console.txt"
  echo "lumetra_bench failed; the full report is in $out/bench-console.txt"
  exit 1
}
{
  echo
  echo "Commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'),"
  echo "load average $load_start at the start of the run, $(load) at its end."
} >> "$out/bench-results.md"
echo
if [ -n "$baseline" ]; then
  echo "# Revision $rev"
  cat "$base_src/bench-results.md"
  echo
  echo "# This tree ($(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD 2>/dev/null || echo ', with changes'))"
fi
cat "$out/bench-results.md"
echo
if [ -n "$baseline" ]; then
  python3 scripts/bench-compare.py "$base_src/bench-results.json" "$out/bench-results.json" \
    "$rev" "this tree" | tee "$out/bench-compare.md"
  echo
fi
echo "Figures: $out/bench-results.json; table: $out/bench-results.md"
