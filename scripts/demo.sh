#!/usr/bin/env bash
# Builds the library and the demo (CMake preset "default") when needed, then runs the demo: a
# sample town lit through the real JVM, with pictures and a contact sheet in build/demo.
# Options go to the demo (scripts/demo.sh --help lists them). On a fresh Debian machine the
# packages the build needs are installed first (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --linux

jobs=$(nproc 2>/dev/null || echo 2)
[ -f build/default/CMakeCache.txt ] || cmake --preset default
cmake --build --preset default --target lumetra lumetra_demo -j "$jobs"

exec java -Djava.awt.headless=true -Djava.library.path=build/default/lib \
  -cp build/default/java/lumetra-demo.jar varrow.iso.demo.Demo --out build/demo "$@"
