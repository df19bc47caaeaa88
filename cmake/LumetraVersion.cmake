# The release version. Its one source is project(lumetra VERSION ...) in the top-level
# CMakeLists.txt; everything below is derived from it at configure time:
#
#   <build>/lumetra-version.txt           the version, for scripts/package.sh
#   <build>/java-gen/varrow/iso/Version.java
#                                         LightingJNI.VERSION and the loader's cache folder
#   lumetra_version_info(<target>)        the version in the library itself: the Linux SONAME,
#                                         the VERSIONINFO resource of the Windows DLLs
#
# The jars carry it in their names and manifests (cmake/LumetraJava.cmake).

set(LUMETRA_VERSION "${PROJECT_VERSION}")
set(LUMETRA_VERSION_FILE "${CMAKE_BINARY_DIR}/lumetra-version.txt")
file(WRITE "${LUMETRA_VERSION_FILE}" "${LUMETRA_VERSION}\n")

set(LUMETRA_JAVA_GEN_DIR "${CMAKE_BINARY_DIR}/java-gen")
configure_file("${PROJECT_SOURCE_DIR}/java/varrow/iso/Version.java.in"
               "${LUMETRA_JAVA_GEN_DIR}/varrow/iso/Version.java" @ONLY)

if(WIN32)
  enable_language(RC)  # the VERSIONINFO resource; the tool chain names windres
endif()

# Linux: the file keeps the name System.loadLibrary maps lumetra64/lumetra32 to
# (liblumetra64.so), because a JVM loads it by that name or by path and nothing links against
# it; the SONAME records the release (liblumetra64.so.0.1.0), so `readelf -d` tells which
# release a file is. Windows: a VERSIONINFO resource (file and product version, product name,
# description), what Explorer shows under Properties > Details.
function(lumetra_version_info target)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(WIN32)
    set(LUMETRA_RC_FILE_NAME "${output_name}.dll")
    set(LUMETRA_RC_INTERNAL_NAME "${output_name}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(LUMETRA_RC_ARCH "x86-64")
    else()
      set(LUMETRA_RC_ARCH "x86")
    endif()
    set(rc "${CMAKE_BINARY_DIR}/windows/${output_name}-version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE
                        "-Wl,-soname,lib${output_name}.so.${LUMETRA_VERSION}")
    set_target_properties(${target} PROPERTIES NO_SONAME ON)
  endif()
  # A CTest test reads the version back out of the built file.
  if(LUMETRA_BUILD_TESTS AND NOT APPLE)
    if(WIN32)
      set(format PE)
      set(tool "${CMAKE_RC_COMPILER}")
    else()
      set(format ELF)
      find_program(LUMETRA_READELF NAMES readelf "${CMAKE_READELF}")
      set(tool "${LUMETRA_READELF}")
    endif()
    add_test(NAME library_version
             COMMAND "${CMAKE_COMMAND}" -DFORMAT=${format} "-DTOOL=${tool}"
                     "-DLIBRARY=$<TARGET_FILE:${target}>" "-DVERSION=${LUMETRA_VERSION}"
                     -P "${PROJECT_SOURCE_DIR}/cmake/check-version-info.cmake")
    set_tests_properties(library_version PROPERTIES LABELS unit)
  endif()
endfunction()
