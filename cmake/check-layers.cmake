# Checks that the engine's folders depend one way: a file includes headers of its own folder
# and of the folders below it, never of one above.
#
#   core <- world <- traversal <- lighting <- state <- native,  lights beside world
#
#   cmake -DSOURCE_DIR=<repository>/src -P check-layers.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed_core core)
set(allowed_world core world)
set(allowed_lights core lights)
set(allowed_traversal core world traversal)
set(allowed_lighting core world lights traversal lighting)
set(allowed_state core world lights traversal lighting state)
set(allowed_native core lights state native)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
set(count 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[a-z_]+" folder "${source}")
  if(NOT DEFINED allowed_${folder})
    string(APPEND violations "  ${source}: folder '${folder}' has no place in the layers\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
    math(EXPR count "${count} + 1")
    if(NOT target IN_LIST allowed_${folder})
      string(REPLACE ";" ", " below "${allowed_${folder}}")
      string(APPEND violations "  ${source} includes ${target}/ (a ${folder}/ file may include "
                               "${below})\n")
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes against the layers:\n${violations}")
endif()
list(LENGTH sources files)
message(STATUS "${count} includes in ${files} files follow the layers")
