#!/usr/bin/env bash
# Builds the release preset with the benchmarks and runs them: every scene (steady, relight,
# walk, players4, queries, record, fov), then a markdown summary.
#
#   scripts/bench.sh [benchmark flags, e.g. --benchmark_filter=steady]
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
cd "$(dirname "$0")/.."

required=(cmake g++ make pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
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

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release
cmake --build --preset release --target lumetra_bench -j "$jobs"

out=build/release
min_time=${LUMETRA_BENCH_MIN_TIME:-0.1}
load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?'; }
load_start=$(load)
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
cat "$out/bench-results.md"
echo
echo "Figures: $out/bench-results.json; table: $out/bench-results.md"
