# Adds tests/golden to a build whose CMakeLists.txt does not add it itself. The presets include
# this file at the end of project(lumetra) (CMAKE_PROJECT_lumetra_INCLUDE); the directory is
# added once the top-level CMakeLists.txt has been processed, when the library target exists.
# (cmake/LumetraWindows.cmake adds it directly in the Windows builds.)
function(lumetra_golden_hook)
  if(LUMETRA_BUILD_TESTS AND TARGET lumetra AND NOT TARGET lumetra_golden)
    add_subdirectory("${PROJECT_SOURCE_DIR}/tests/golden" "${PROJECT_BINARY_DIR}/tests/golden")
  endif()
endfunction()
cmake_language(DEFER CALL lumetra_golden_hook)
