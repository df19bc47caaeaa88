# Cross build of lumetra64.dll (64-bit Windows) with Debian's MinGW-w64 tool chain.
#
#   cmake --preset mingw64        (or: cmake -S . -B <dir> --toolchain cmake/toolchains/mingw-w64-x86_64.cmake)
#
# The -posix compilers: the default -win32 thread model has no std::thread or std::mutex, which
# the test suite needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMETRA_MINGW_TRIPLET x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")
