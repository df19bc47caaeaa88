#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those already present:
# the Linux tool chain and JUnit 5 (the JVM tests); the MinGW-w64 cross compilers and wine that
# build and test the two Windows libraries (wine32 needs the i386 architecture, which is added
# when missing); the i686 cross compiler and qemu-i386 that build and run the 32-bit Linux
# build; zip and unzip for the release archive.
#
#   scripts/install-deps.sh           everything scripts/test.sh needs
#   scripts/install-deps.sh --linux   only the Linux build (library, tests, demo)
set -euo pipefail

packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev googletest
          openjdk-17-jdk-headless clang-format junit5)
bare_packages=()
if [ "${1:-}" != --linux ]; then
  packages+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386 g++-i686-linux-gnu
             zip unzip)
  # Installed without their recommendations: qemu-user's, qemu-user-binfmt, would hand every
  # 32-bit x86 program to qemu where the kernel allows it, wine's 32-bit loader included, which
  # needs the options cmake/windows/wine-run.sh gives it under qemu. The linux32 build and, on
  # machines that refuse 32-bit x86 code, wine-run.sh call qemu-i386 themselves.
  bare_packages+=(qemu-user)
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_bare=()
for p in "${bare_packages[@]}"; do
  installed "$p" || missing_bare+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (wine32)"
  $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]} ${missing_bare[*]}"
$sudo apt-get update -qq
# No --no-upgrade: the i386 libraries wine32 pulls in must match the versions of their
# amd64 twins, which may need upgrading with them.
if [ ${#missing[@]} -ne 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
if [ ${#missing_bare[@]} -ne 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing_bare[@]}"
fi
