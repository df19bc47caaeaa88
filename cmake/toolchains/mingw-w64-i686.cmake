# Cross build of lumetra32.dll (32-bit x86 Windows) with Debian's MinGW-w64 tool chain.
#
#   cmake --preset mingw32        (or: cmake -S . -B <dir> --toolchain cmake/toolchains/mingw-w64-i686.cmake)
#
# SSE2 arithmetic (-msse2 -mfpmath=sse instead of GCC's x87 default for i686) is added by
# cmake/LumetraFlags.cmake for every 32-bit x86 target; src/state/numeric.h refuses to compile
# without it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMETRA_MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")
