# Linux build for 32-bit x86 (liblumetra32.so) with Debian's i686 cross compiler
# (g++-i686-linux-gnu), run under user-mode emulation (qemu-i386, Debian qemu-user).
#
#   cmake --preset linux32        (or: cmake -S . -B <dir> --toolchain cmake/toolchains/linux-i686.cmake)
#
# It checks the 32-bit arithmetic of the engine on machines whose kernel runs no 32-bit x86
# program (so that lumetra32.dll cannot run under wine there): the same sources, compiled by the
# same GCC with the same floating-point flags as lumetra32.dll (-msse2 -mfpmath=sse, added by
# cmake/LumetraFlags.cmake for every 32-bit x86 target, and -ffp-contract=off), must give the
# same golden results as the 64-bit builds. qemu-i386 translates each SSE2 instruction into
# IEEE single- or double-precision operations of the same width, so what it runs is the
# arithmetic the compiler emitted.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMETRA_LINUX_TRIPLET i686-linux-gnu)

set(CMAKE_C_COMPILER ${LUMETRA_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LUMETRA_LINUX_TRIPLET}-g++)

# Libraries and headers come from the cross sysroot only; programs (javac, qemu) from the host.
set(LUMETRA_LINUX32_SYSROOT /usr/${LUMETRA_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${LUMETRA_LINUX32_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest for the target: Debian ships it prebuilt for the host only, so tests/'s
# find_package(GTest) finds linux-i686/GTestConfig.cmake, which compiles it from the sources of
# Debian's googletest package with this compiler.
set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}/linux-i686")

# CTest (and GoogleTest's test discovery) run every program of this build through qemu-i386,
# with the sysroot's loader and C and C++ runtimes (LD_LIBRARY_PATH keeps those ahead of any
# i386 libraries the host may have for other purposes, such as wine's).
find_program(LUMETRA_QEMU_I386 NAMES qemu-i386 qemu-i386-static)
if(LUMETRA_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LUMETRA_QEMU_I386}" -L "${LUMETRA_LINUX32_SYSROOT}"
      -E "LD_LIBRARY_PATH=${LUMETRA_LINUX32_SYSROOT}/lib")
endif()
