#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it first installs, with apt,
# whatever the build needs and is missing (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
