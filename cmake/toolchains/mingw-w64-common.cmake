# Shared part of the two MinGW-w64 tool chain files; LUMETRA_MINGW_TRIPLET names the target.

set(CMAKE_C_COMPILER ${LUMETRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMETRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMETRA_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${LUMETRA_MINGW_TRIPLET}-objdump)

# Libraries and headers come from the MinGW sysroot only; programs (javac, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMETRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# jni.h comes from the host JDK; its platform part, jni_md.h, is our Windows one.
set(LUMETRA_JNI_MD_DIR "${CMAKE_CURRENT_LIST_DIR}/../windows/jni")
