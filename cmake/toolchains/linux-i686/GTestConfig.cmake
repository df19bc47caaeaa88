# GoogleTest for a cross build (see ../linux-i686.cmake): compiled from the sources of Debian's
# googletest package by the cross compiler, behind the targets FindGTest would give,
# GTest::gtest and GTest::gtest_main.
set(LUMETRA_GTEST_SOURCE_DIR "/usr/src/googletest/googletest" CACHE PATH
    "GoogleTest sources (Debian package googletest) for a cross-compiled test suite")
if(NOT EXISTS "${LUMETRA_GTEST_SOURCE_DIR}/src/gtest-all.cc")
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "no GoogleTest sources in ${LUMETRA_GTEST_SOURCE_DIR} (Debian "
                              "package googletest; scripts/install-deps.sh installs it)")
  return()
endif()

if(NOT TARGET lumetra_cross_gtest)
  find_package(Threads REQUIRED)
  add_library(lumetra_cross_gtest STATIC "${LUMETRA_GTEST_SOURCE_DIR}/src/gtest-all.cc")
  target_include_directories(lumetra_cross_gtest SYSTEM PUBLIC "${LUMETRA_GTEST_SOURCE_DIR}/include")
  target_include_directories(lumetra_cross_gtest PRIVATE "${LUMETRA_GTEST_SOURCE_DIR}")
  target_link_libraries(lumetra_cross_gtest PUBLIC Threads::Threads)
  add_library(lumetra_cross_gtest_main STATIC "${LUMETRA_GTEST_SOURCE_DIR}/src/gtest_main.cc")
  target_link_libraries(lumetra_cross_gtest_main PUBLIC lumetra_cross_gtest)
  add_library(GTest::gtest ALIAS lumetra_cross_gtest)
  add_library(GTest::gtest_main ALIAS lumetra_cross_gtest_main)
endif()
set(GTest_FOUND TRUE)
