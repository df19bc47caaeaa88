#!/usr/bin/env bash
# Builds the library and the demo (CMake preset "default") when needed, then runs the demo: a
# sample town lit through the real JVM, with pictures and a contact sheet in build/demo.
# Options go to the demo (scripts/demo.sh --help lists them). On a fresh Debian machine the
# packages the build needs are installed first (as root, or through sudo).
#
#   scripts/demo.sh --record FILE [options]   also records every call into FILE (LUMETRA_RECORD);
#                                             scripts/lumetra-replay FILE replays it
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."

args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --record)
      [ $# -ge 2 ] || { echo "demo.sh: --record needs a file" >&2; exit 2; }
      case "$2" in /*) record="$2" ;; *) record="$caller/$2" ;; esac
      shift 2 ;;
    --record=*)
      record="${1#--record=}"
      case "$record" in /*) ;; *) record="$caller/$record" ;; esac
      shift ;;
    *) args+=("$1"); shift ;;
  esac
done

scripts/install-deps.sh --linux

jobs=$(nproc 2>/dev/null || echo 2)
[ -f build/default/CMakeCache.txt ] || cmake --preset default
cmake --build --preset default --target lumetra lumetra_java lumetra_demo -j "$jobs"

# The library reads LUMETRA_RECORD when it is loaded; the demo then lets the lighting thread
# finish each frame's passes before the next frame changes lights (--settle), so that the
# recording replays exactly.
if [ -n "${record:-}" ]; then
  export LUMETRA_RECORD="$record"
  echo "Recording every call into $record"
fi
exec java -Djava.awt.headless=true -Djava.library.path=build/default/lib \
  -cp build/default/java/lumetra-demo.jar varrow.iso.demo.Demo --out build/demo "${args[@]+"${args[@]}"}"
