#!/usr/bin/env bash
# Runs a Windows program of a cross build under wine; CTest calls it as the build's
# CMAKE_CROSSCOMPILING_EMULATOR through the wrapper cmake/LumetraWindows.cmake writes into the
# build directory, which sets:
#   WINEPREFIX                the build's private prefix (<build>/wine/prefix)
#   LUMETRA_WINE              the loader for the build's programs (wine64, or wine for 32-bit)
#   LUMETRA_WINE_BOOT         the 64-bit loader, which creates the (64-bit) prefix
#   LUMETRA_WINESERVER        wineserver
#   LUMETRA_WINE_BITS         64 or 32
#
#   wine-run.sh <program.exe> [args...]   run it (creating the prefix and server if needed)
#   wine-run.sh --setup                   create the prefix and start a persistent wineserver
#   wine-run.sh --stop                    stop this prefix's wineserver
#   wine-run.sh --probe                   exit 0 if this machine can run the build's programs,
#                                         77 (with the reason on stderr) if it cannot
#
# Headless and quiet; a crash exits non-zero (the automatic debugger, which would make wine
# report success, is disabled). Exit code 77 means this machine cannot run the program at all
# (32-bit x86 code on a kernel that refuses it); the tests count that as skipped.
set -euo pipefail

: "${WINEPREFIX:?}" "${LUMETRA_WINE:?}" "${LUMETRA_WINE_BOOT:?}" "${LUMETRA_WINESERVER:?}"
: "${LUMETRA_WINE_BITS:=64}"
export WINEPREFIX
export WINEDEBUG="${LUMETRA_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
skip_code=77

# How long the wineserver stays up after the last wine process ends: long enough to span a
# test run, short enough not to linger; --stop ends it at once.
server_persistence=120

# 32-bit Windows programs need a kernel that runs 32-bit x86 code (wine's 32-bit loader is a
# 32-bit Linux program). Some sandboxes refuse it; say so instead of failing obscurely.
check_32bit() {
  [ "$LUMETRA_WINE_BITS" = 32 ] || return 0
  local out
  if ! out=$("$LUMETRA_WINE" --version 2>&1); then
    if grep -qi "exec format error" <<<"$out"; then
      echo "SKIPPED: this machine cannot execute 32-bit x86 code, so wine cannot run 32-bit" \
           "Windows programs here ($LUMETRA_WINE: ${out##*: })" >&2
      [ "${LUMETRA_REQUIRE_WINE32:-0}" = 1 ] && exit 1
      exit $skip_code
    fi
    echo "wine-run.sh: $LUMETRA_WINE --version failed: $out" >&2
    exit 1
  fi
}

# Creates the prefix once (about 10 s) and makes sure a persistent wineserver serves it, so
# that each later wine process starts in well under a second. Serialised by a lock file.
setup() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    "$LUMETRA_WINE_BOOT" wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || {
      cat "$WINEPREFIX.log" >&2
      echo "wine-run.sh: wineboot failed" >&2
      exit 1
    }
    "$LUMETRA_WINESERVER" --wait </dev/null >/dev/null 2>&1 || true
  fi
  # Exits with 2 when a server already runs for this prefix; either way one runs afterwards.
  # It must not hold the caller's output open, or CTest would wait for it.
  "$LUMETRA_WINESERVER" --persistent=$server_persistence </dev/null >/dev/null 2>&1 || true
  # The first process of a new server starts wine's services (seconds, at times much longer
  # on a busy machine): do it here, once, so that it is not charged to a test.
  if [ "${1:-}" = warm ]; then
    "$LUMETRA_WINE_BOOT" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
  fi
  flock -u 9
  exec 9>&-
}

case "${1:-}" in
  --setup)
    check_32bit
    setup warm
    ;;
  --probe)
    check_32bit
    ;;
  --stop)
    if [ -d "$WINEPREFIX" ]; then
      "$LUMETRA_WINESERVER" --kill </dev/null >/dev/null 2>&1 || true
    fi
    ;;
  "")
    echo "usage: wine-run.sh <program.exe> [args...] | --setup | --stop | --probe" >&2
    exit 2
    ;;
  *)
    check_32bit
    setup
    exec "$LUMETRA_WINE" "$@"
    ;;
esac
