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
# report success, is disabled).
#
# 32-bit programs need wine's 32-bit loader, a 32-bit x86 Linux program. Where the kernel
# refuses to run 32-bit x86 code (some sandboxes and CI machines do), the loader runs under
# qemu-i386 instead (LUMETRA_WINE32_EMULATION=0 turns that off). Exit code 77 means this machine
# cannot run the program at all; the tests count that as skipped.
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
# 32-bit Linux program), or qemu-i386 to run the loader. Sets wine32_emulated when it takes qemu.
wine32_emulated=0
wine32_loader=/usr/lib/wine/wine
# The guest address space under qemu: the 2 GiB of a 32-bit Windows process and a little more
# (wine maps its shared user data just below 2 GiB). qemu keeps flags for every page wine
# reserves, so a larger space costs seconds at every start.
wine32_address_space=0x81000000
check_32bit() {
  [ "$LUMETRA_WINE_BITS" = 32 ] || return 0
  local out
  if out=$("$LUMETRA_WINE" --version 2>&1); then
    return 0
  fi
  if ! grep -qi "exec format error" <<<"$out"; then
    echo "wine-run.sh: $LUMETRA_WINE --version failed: $out" >&2
    exit 1
  fi
  if [ "${LUMETRA_WINE32_EMULATION:-1}" != 0 ] && command -v qemu-i386 >/dev/null &&
     [ -x "$wine32_loader" ]; then
    wine32_emulated=1
    return 0
  fi
  echo "SKIPPED: this machine cannot execute 32-bit x86 code, and without qemu-i386 wine" \
       "cannot run 32-bit Windows programs here ($LUMETRA_WINE: ${out##*: })" >&2
  [ "${LUMETRA_REQUIRE_WINE32:-0}" = 1 ] && exit 1
  exit $skip_code
}

# Under qemu the 32-bit loader cannot start other 32-bit programs, so the 64-bit wineboot that
# creates the prefix could not install wine's 32-bit system libraries: link them in from wine's
# own directory (a program of the build loads them from there like any installed DLL).
link_wow64_libraries() {
  [ "$wine32_emulated" = 1 ] || return 0
  local wow64="$WINEPREFIX/drive_c/windows/syswow64" builtin
  builtin=$(dirname "$(readlink -f "$wine32_loader")")/../i386-linux-gnu/wine/i386-windows
  [ -d "$builtin" ] || builtin=/usr/lib/i386-linux-gnu/wine/i386-windows
  [ -e "$wow64/kernel32.dll" ] && return 0
  mkdir -p "$wow64"
  local f
  for f in "$builtin"/*.dll "$builtin"/*.exe "$builtin"/*.drv; do
    if [ -e "$f" ]; then ln -sf "$f" "$wow64/"; fi
  done
}

run_wine() {
  if [ "$wine32_emulated" = 1 ]; then
    # The loader normally re-executes itself through wine's preloader; qemu cannot follow.
    export WINELOADERNOEXEC=1
    exec qemu-i386 -R "$wine32_address_space" "$wine32_loader" "$@"
  fi
  exec "$LUMETRA_WINE" "$@"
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
  link_wow64_libraries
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
    run_wine "$@"
    ;;
esac
