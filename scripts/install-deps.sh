#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those already present:
# the Linux tool chain, and the MinGW-w64 cross compilers and wine that build and test the two
# Windows libraries (wine32 needs the i386 architecture, which is added when missing).
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev googletest
          openjdk-17-jdk-headless
          g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (wine32)"
  $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# No --no-upgrade: the i386 libraries wine32 pulls in must match the versions of their
# amd64 twins, which may need upgrading with them.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
