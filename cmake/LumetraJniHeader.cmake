# Generates the C header of varrow.iso.LightingJNI with javac -h; the exports are compiled
# against it, so a signature that differs from the Java class is a build error.

find_package(Java 11 REQUIRED COMPONENTS Development)
include(UseJava)

set(LUMETRA_JAVA_HOST "${CMAKE_CURRENT_SOURCE_DIR}/java/varrow/iso/LightingJNI.java")
set(LUMETRA_JNI_HEADER_DIR "${CMAKE_BINARY_DIR}/jni")

# jni.h comes from the JDK that javac belongs to (FindJNI can pick another JDK, and finds
# nothing inside a cross toolchain's find root). A cross build supplies its own platform
# header directory in LUMETRA_JNI_MD_DIR.
get_filename_component(_javac_real "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(_jdk_bin "${_javac_real}" DIRECTORY)
get_filename_component(LUMETRA_JDK_HOME "${_jdk_bin}" DIRECTORY)
if(NOT LUMETRA_JNI_MD_DIR)
  set(LUMETRA_JNI_MD_DIR "${LUMETRA_JDK_HOME}/include/linux")
endif()
set(LUMETRA_JNI_INCLUDE_DIRS "${LUMETRA_JDK_HOME}/include" "${LUMETRA_JNI_MD_DIR}")
if(NOT EXISTS "${LUMETRA_JDK_HOME}/include/jni.h")
  message(FATAL_ERROR "jni.h not found under ${LUMETRA_JDK_HOME}/include")
endif()

# The class refers to its loader and to the generated Version class (cmake/LumetraVersion.cmake).
if(CMAKE_HOST_WIN32)
  set(_lumetra_java_path "${CMAKE_CURRENT_SOURCE_DIR}/java$<SEMICOLON>${LUMETRA_JAVA_GEN_DIR}")
else()
  set(_lumetra_java_path "${CMAKE_CURRENT_SOURCE_DIR}/java:${LUMETRA_JAVA_GEN_DIR}")
endif()
add_custom_command(
  OUTPUT "${LUMETRA_JNI_HEADER_DIR}/varrow_iso_LightingJNI.h"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${LUMETRA_JNI_HEADER_DIR}/classes"
  COMMAND "${Java_JAVAC_EXECUTABLE}" -h "${LUMETRA_JNI_HEADER_DIR}"
          -d "${LUMETRA_JNI_HEADER_DIR}/classes" -sourcepath "${_lumetra_java_path}"
          "${LUMETRA_JAVA_HOST}"
  DEPENDS "${LUMETRA_JAVA_HOST}"
  COMMENT "Generating the JNI header of varrow.iso.LightingJNI"
  VERBATIM)
add_custom_target(lumetra_jni_header_gen DEPENDS "${LUMETRA_JNI_HEADER_DIR}/varrow_iso_LightingJNI.h")

add_library(lumetra_jni_headers INTERFACE)
add_dependencies(lumetra_jni_headers lumetra_jni_header_gen)
target_include_directories(lumetra_jni_headers INTERFACE "${LUMETRA_JNI_HEADER_DIR}")
target_include_directories(lumetra_jni_headers SYSTEM INTERFACE ${LUMETRA_JNI_INCLUDE_DIRS})
