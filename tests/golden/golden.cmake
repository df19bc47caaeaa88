# The golden cross-build check (included by tests/golden/CMakeLists.txt): lumetra_golden plays a fixed session through the 43 exports of
# the built library (loaded at run time by its exported names, as the JVM does) and hashes every
# published query result. Every build must give the same hashes:
#   golden.run          plays the session (twice; both runs must agree) -> golden/result.txt
#   golden.expected     compares with the committed tests/golden/expected.txt
#   golden.cross_build  compares with the results of the other builds (LUMETRA_GOLDEN_PEERS)
#   golden.replay       replays the committed recording of the demo (tests/replay/demo.lrec)
#                       through the library, following its hand-overs -> golden/replay.txt
#   golden.replay_expected  compares its answers' hash with the one the demo's own run gave
#                       (tests/replay/demo.expected)
#
# Refreshing the committed hashes after an intended change of results (from the Linux build;
# then run the whole test command so that the Windows builds are compared with it):
#   cmake --build --preset default --target lumetra_golden_update

set(LUMETRA_GOLDEN_PEERS "" CACHE STRING
    "Result files of other builds (golden/result.txt) that this build's golden results must equal")

add_executable(lumetra_golden
  "${CMAKE_CURRENT_LIST_DIR}/golden_main.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/golden_scenario.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/library_exports.cpp"
  "${PROJECT_SOURCE_DIR}/tests/jni_test_env.cpp"
  "${PROJECT_SOURCE_DIR}/tests/recording_reader.cpp"
  "${PROJECT_SOURCE_DIR}/tests/recording_replay.cpp")
# The recording's layout (src/native/recording_format.h) is the one engine header it includes.
target_include_directories(lumetra_golden PRIVATE "${PROJECT_SOURCE_DIR}/tests"
                                                  "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(lumetra_golden PRIVATE lumetra_jni_headers ${CMAKE_DL_LIBS})
lumetra_engine_flags(lumetra_golden)
add_dependencies(lumetra_golden lumetra)  # it runs the library, so build it too

set(golden_dir "${PROJECT_BINARY_DIR}/golden")
set(golden_result "${golden_dir}/result.txt")
set(golden_expected "${CMAKE_CURRENT_LIST_DIR}/expected.txt")
set(golden_compare "${CMAKE_CURRENT_LIST_DIR}/compare.cmake")
file(MAKE_DIRECTORY "${golden_dir}")

set(host_path_prefix "")
if(WIN32)
  target_link_options(lumetra_golden PRIVATE -static)
  set(host_path_prefix "Z:")  # wine's drive for the Unix root
endif()

add_test(NAME golden.clean COMMAND "${CMAKE_COMMAND}" -E rm -f "${golden_result}")
add_test(NAME golden.run
         COMMAND lumetra_golden --library "${host_path_prefix}$<TARGET_FILE:lumetra>"
                 --output "${host_path_prefix}${golden_result}")
add_test(NAME golden.expected
         COMMAND "${CMAKE_COMMAND}" "-DRESULT=${golden_result}" "-DEXPECTED=${golden_expected}"
                 -P "${golden_compare}")
set_tests_properties(golden.clean PROPERTIES FIXTURES_SETUP golden_clean LABELS golden)
set_tests_properties(golden.run PROPERTIES FIXTURES_REQUIRED golden_clean
                                           FIXTURES_SETUP golden_result
                                           LABELS golden TIMEOUT 600)
set_tests_properties(golden.expected PROPERTIES FIXTURES_REQUIRED golden_result LABELS golden
                                                SKIP_REGULAR_EXPRESSION "golden: (pending|no result)")
if(LUMETRA_GOLDEN_PEERS)
  add_test(NAME golden.cross_build
           COMMAND "${CMAKE_COMMAND}" "-DRESULT=${golden_result}" "-DPEERS=${LUMETRA_GOLDEN_PEERS}"
                   -P "${golden_compare}")
  set_tests_properties(golden.cross_build PROPERTIES FIXTURES_REQUIRED golden_result
                                                     LABELS golden
                                                     SKIP_REGULAR_EXPRESSION "golden: no result")
endif()

set(golden_replay_recording "${PROJECT_SOURCE_DIR}/tests/replay/demo.lrec")
set(golden_replay_result "${golden_dir}/replay.txt")
add_test(NAME golden.replay_clean COMMAND "${CMAKE_COMMAND}" -E rm -f "${golden_replay_result}")
add_test(NAME golden.replay
         COMMAND lumetra_golden --library "${host_path_prefix}$<TARGET_FILE:lumetra>"
                 --replay "${host_path_prefix}${golden_replay_recording}"
                 --output "${host_path_prefix}${golden_replay_result}")
add_test(NAME golden.replay_expected
         COMMAND "${CMAKE_COMMAND}" "-DRESULT=${golden_replay_result}"
                 "-DEXPECTED=${PROJECT_SOURCE_DIR}/tests/replay/demo.expected"
                 -P "${golden_compare}")
set_tests_properties(golden.replay_clean PROPERTIES FIXTURES_SETUP golden_replay_clean
                                                    LABELS golden)
set_tests_properties(golden.replay PROPERTIES FIXTURES_REQUIRED golden_replay_clean
                                              FIXTURES_SETUP golden_replay_result
                                              LABELS golden TIMEOUT 600)
set_tests_properties(golden.replay_expected PROPERTIES FIXTURES_REQUIRED golden_replay_result
                                                       LABELS golden
                                                       SKIP_REGULAR_EXPRESSION "golden: no result")
if(WIN32)
  set_property(TEST golden.run golden.replay APPEND PROPERTY FIXTURES_REQUIRED wine)
  set_property(TEST golden.run golden.replay PROPERTY SKIP_RETURN_CODE 77)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  add_custom_target(lumetra_golden_update
    COMMAND lumetra_golden --library "$<TARGET_FILE:lumetra>" --output "${golden_result}"
    COMMAND "${CMAKE_COMMAND}" "-DRESULT=${golden_result}" "-DUPDATE=${golden_expected}"
            -P "${golden_compare}"
    DEPENDS lumetra_golden lumetra
    COMMENT "Writing this build's golden results to tests/golden/expected.txt"
    VERBATIM)
endif()
