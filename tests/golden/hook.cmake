# Adds tests/golden to a build whose CMakeLists.txt does not add it itself. The presets include
# this file at the end of project(lumetra) (CMAKE_PROJECT_lumetra_INCLUDE); golden.cmake is
# included once the top-level CMakeLists.txt has been processed, when the library target exists
# (a deferred call may not add a subdirectory). cmake/LumetraWindows.cmake adds tests/golden
# directly in the Windows builds.
function(lumetra_golden_hook)
  if(LUMETRA_BUILD_TESTS AND TARGET lumetra AND NOT TARGET lumetra_golden)
    include("${PROJECT_SOURCE_DIR}/tests/golden/golden.cmake")
  endif()
endfunction()
cmake_language(DEFER CALL lumetra_golden_hook)
