# Checks that a built library carries the release version (see cmake/LumetraVersion.cmake):
#   ELF: its SONAME is lib<name>.so.<VERSION> (readelf -d);
#   PE:  its VERSIONINFO resource, dumped by windres: FILEVERSION and PRODUCTVERSION are
#        VERSION's numbers, and FileVersion, ProductVersion, ProductName, FileDescription and
#        OriginalFilename are set.
#
#   cmake -DFORMAT=ELF -DTOOL=<readelf> -DLIBRARY=<liblumetra64.so> -DVERSION=<x.y.z> -P check-version-info.cmake
#   cmake -DFORMAT=PE -DTOOL=<windres> -DLIBRARY=<lumetra64.dll> -DVERSION=<x.y.z> -P check-version-info.cmake

foreach(var FORMAT TOOL LIBRARY VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check-version-info.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "no library at ${LIBRARY}")
endif()
get_filename_component(file_name "${LIBRARY}" NAME)
set(failures "")

if(FORMAT STREQUAL "ELF")
  execute_process(COMMAND "${TOOL}" -d "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE code)
  string(REGEX MATCH "Library soname: \\[([^]]*)\\]" _ "${dump}")
  set(soname "${CMAKE_MATCH_1}")
  if(NOT soname STREQUAL "${file_name}.${VERSION}")
    string(APPEND failures "  SONAME is \"${soname}\", expected \"${file_name}.${VERSION}\"\n")
  endif()
  set(found "SONAME ${soname}")
else()
  execute_process(COMMAND "${TOOL}" -i "${LIBRARY}" -O rc OUTPUT_VARIABLE dump RESULT_VARIABLE code
                  ERROR_VARIABLE errors)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _ "${VERSION}")
  set(numbers "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, 0")
  foreach(field FILEVERSION PRODUCTVERSION)
    if(NOT dump MATCHES "\n *${field} ${numbers}\n")
      string(APPEND failures "  no ${field} ${numbers}\n")
    endif()
  endforeach()
  foreach(pair "FileVersion=${VERSION}" "ProductVersion=${VERSION}" "ProductName=lumetra"
               "OriginalFilename=${file_name}" "FileDescription=lumetra [^\"]+")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    if(NOT dump MATCHES "VALUE \"${key}\", \"${value}\"")
      string(APPEND failures "  no ${key} \"${value}\" in the version resource\n")
    endif()
  endforeach()
  set(found "VERSIONINFO ${numbers}")
endif()

if(NOT code EQUAL 0)
  message(FATAL_ERROR "${TOOL} could not read ${LIBRARY} (${code}): ${errors}")
endif()
if(failures)
  message(FATAL_ERROR "${file_name} does not carry the version ${VERSION}:\n${failures}${dump}")
endif()
message(STATUS "${file_name}: version ${VERSION} (${found})")
