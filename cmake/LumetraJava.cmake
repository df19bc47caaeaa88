# The Java side of the build: the library's Java class with its documentation, the demo host
# (varrow.iso.demo) and the tests that run through the real JVM.
#
#   build/<preset>/java/lumetra-<version>.jar          varrow.iso.LightingJNI and its loader,
#                                                       compiled for Java 8 and later; the release
#                                                       adds the four native libraries. Run as a
#                                                       program it is lumetra-replay
#                                                       (varrow.iso.replay, with the pictures of
#                                                       varrow.iso.pictures, which the demo uses too)
#   build/<preset>/java/lumetra-<version>-sources.jar  their sources
#   build/<preset>/java/lumetra-<version>-javadoc.jar  their documentation (javadoc with every
#                                                       doclint check; a warning fails the build)
#   build/<preset>/java/lumetra-demo.jar                the demo (entry point; it finds the class
#                                                       jar beside it through its Class-Path)
#   build/<preset>/java/lumetra-jvm-tests.jar           the JUnit 5 tests
#
# Every JVM test loads the library just built, by its System.loadLibrary name, from
# java.library.path, runs with -Xcheck:jni, and a "WARNING in native method" (or a fatal JNI
# error) in the output fails the test even when the JVM exits with 0. JUnit writes its XML
# report to build/<preset>/junit/<test>/.

find_package(Java 11 REQUIRED COMPONENTS Runtime Development)
include(UseJava)

set(LUMETRA_JAVA_OUTPUT_DIR "${CMAKE_BINARY_DIR}/java")
set(LUMETRA_JAR_NAME "lumetra-${LUMETRA_VERSION}")
set(LUMETRA_JAVA_LIBRARY_SOURCES
    "${PROJECT_SOURCE_DIR}/java/varrow/iso/LightingJNI.java"
    "${PROJECT_SOURCE_DIR}/java/varrow/iso/NativeLoader.java"
    "${PROJECT_SOURCE_DIR}/java/varrow/iso/package-info.java"
    "${LUMETRA_JAVA_GEN_DIR}/varrow/iso/Version.java")
# lumetra-replay and the pictures it shares with the demo: in the class jar, not in its API
# documentation.
file(GLOB LUMETRA_JAVA_TOOL_SOURCES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/java/varrow/iso/pictures/*.java"
     "${PROJECT_SOURCE_DIR}/java/varrow/iso/replay/*.java")

# --- The class jar, its sources and its documentation -------------------------------------------
configure_file("${CMAKE_CURRENT_LIST_DIR}/java/library-manifest.txt.in"
               "${CMAKE_BINARY_DIR}/java-gen/library-manifest.txt" @ONLY)
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 8 -Xlint:all -Werror)
add_jar(lumetra_java
        SOURCES ${LUMETRA_JAVA_LIBRARY_SOURCES} ${LUMETRA_JAVA_TOOL_SOURCES}
        OUTPUT_NAME ${LUMETRA_JAR_NAME}
        OUTPUT_DIR "${LUMETRA_JAVA_OUTPUT_DIR}"
        ENTRY_POINT varrow.iso.replay.Replay
        MANIFEST "${CMAKE_BINARY_DIR}/java-gen/library-manifest.txt")

set(LUMETRA_SOURCES_JAR "${LUMETRA_JAVA_OUTPUT_DIR}/${LUMETRA_JAR_NAME}-sources.jar")
add_custom_command(
  OUTPUT "${LUMETRA_SOURCES_JAR}"
  COMMAND "${Java_JAR_EXECUTABLE}" --create --file "${LUMETRA_SOURCES_JAR}"
          -C "${PROJECT_SOURCE_DIR}/java" varrow/iso/LightingJNI.java
          -C "${PROJECT_SOURCE_DIR}/java" varrow/iso/NativeLoader.java
          -C "${PROJECT_SOURCE_DIR}/java" varrow/iso/package-info.java
          -C "${LUMETRA_JAVA_GEN_DIR}" varrow/iso/Version.java
  DEPENDS ${LUMETRA_JAVA_LIBRARY_SOURCES}
  COMMENT "Packing ${LUMETRA_JAR_NAME}-sources.jar"
  VERBATIM)

set(LUMETRA_JAVADOC_DIR "${CMAKE_BINARY_DIR}/javadoc")
set(LUMETRA_JAVADOC_JAR "${LUMETRA_JAVA_OUTPUT_DIR}/${LUMETRA_JAR_NAME}-javadoc.jar")
add_custom_command(
  OUTPUT "${LUMETRA_JAVADOC_JAR}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${LUMETRA_JAVADOC_DIR}"
  COMMAND "${Java_JAVADOC_EXECUTABLE}" -Xdoclint:all -Werror -quiet --release 8 -encoding UTF-8
          -doctitle "lumetra ${LUMETRA_VERSION}" -windowtitle "lumetra ${LUMETRA_VERSION}"
          -d "${LUMETRA_JAVADOC_DIR}" ${LUMETRA_JAVA_LIBRARY_SOURCES}
  COMMAND "${Java_JAR_EXECUTABLE}" --create --file "${LUMETRA_JAVADOC_JAR}"
          -C "${LUMETRA_JAVADOC_DIR}" .
  DEPENDS ${LUMETRA_JAVA_LIBRARY_SOURCES}
  COMMENT "javadoc -Xdoclint:all of varrow.iso.LightingJNI (warnings are errors)"
  VERBATIM)
add_custom_target(lumetra_java_sources ALL DEPENDS "${LUMETRA_SOURCES_JAR}" "${LUMETRA_JAVADOC_JAR}")

# --- The demo and the tests -----------------------------------------------------------------------
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 -Xlint:all -Werror)
file(WRITE "${CMAKE_BINARY_DIR}/java-gen/demo-manifest.txt" "Class-Path: ${LUMETRA_JAR_NAME}.jar\n")
file(GLOB_RECURSE LUMETRA_DEMO_SOURCES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/java/varrow/iso/demo/*.java")
add_jar(lumetra_demo
        SOURCES ${LUMETRA_DEMO_SOURCES}
        INCLUDE_JARS lumetra_java
        OUTPUT_NAME lumetra-demo
        OUTPUT_DIR "${LUMETRA_JAVA_OUTPUT_DIR}"
        ENTRY_POINT varrow.iso.demo.Demo
        MANIFEST "${CMAKE_BINARY_DIR}/java-gen/demo-manifest.txt")

find_file(LUMETRA_JUNIT_CONSOLE junit-platform-console-standalone.jar PATHS /usr/share/java
          DOC "JUnit 5's console launcher (Debian package junit5)")
if(NOT LUMETRA_JUNIT_CONSOLE)
  message(FATAL_ERROR "junit-platform-console-standalone.jar not found: install the Debian "
                      "package junit5 (scripts/install-deps.sh does), or configure with "
                      "-DLUMETRA_BUILD_JAVA_TESTS=OFF")
endif()
file(GLOB_RECURSE LUMETRA_JVM_TEST_SOURCES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/jvm/varrow/*.java")
add_jar(lumetra_jvm_tests
        SOURCES ${LUMETRA_JVM_TEST_SOURCES}
        INCLUDE_JARS lumetra_java lumetra_demo "${LUMETRA_JUNIT_CONSOLE}"
        OUTPUT_NAME lumetra-jvm-tests
        OUTPUT_DIR "${LUMETRA_JAVA_OUTPUT_DIR}")

if(WIN32)
  set(_lumetra_cp_sep "$<SEMICOLON>")
else()
  set(_lumetra_cp_sep ":")
endif()
string(JOIN "${_lumetra_cp_sep}" LUMETRA_JVM_CLASSPATH
       "${LUMETRA_JAVA_OUTPUT_DIR}/${LUMETRA_JAR_NAME}.jar"
       "${LUMETRA_JAVA_OUTPUT_DIR}/lumetra-demo.jar"
       "${LUMETRA_JAVA_OUTPUT_DIR}/lumetra-jvm-tests.jar"
       "${LUMETRA_JUNIT_CONSOLE}")

# The command line every JVM test starts with: checked JNI, no display, the built library.
set(LUMETRA_JAVA_TEST_COMMAND
    "${Java_JAVA_EXECUTABLE}" -Xcheck:jni -Djava.awt.headless=true
    "-Djava.library.path=$<TARGET_FILE_DIR:lumetra>"
    -cp "${LUMETRA_JVM_CLASSPATH}")
set(LUMETRA_JNI_FAILURE_PATTERNS "WARNING in native method;FATAL ERROR in native method")

enable_testing()

# One CTest test per JUnit class, each in a fresh JVM (the library's state is process-wide).
# Extra arguments go to the JVM before the class path.
function(lumetra_jvm_test name class)
  add_test(NAME ${name}
           COMMAND ${LUMETRA_JAVA_TEST_COMMAND} ${ARGN}
                   org.junit.platform.console.ConsoleLauncher
                   --disable-banner --disable-ansi-colors --fail-if-no-tests --details=tree
                   --include-engine=junit-jupiter
                   "--reports-dir=${CMAKE_BINARY_DIR}/junit/${name}"
                   --select-class ${class})
  set_tests_properties(${name} PROPERTIES
                       FAIL_REGULAR_EXPRESSION "${LUMETRA_JNI_FAILURE_PATTERNS}"
                       LABELS jvm
                       TIMEOUT 300)
endfunction()

lumetra_jvm_test(jvm_bindings varrow.iso.jvmtest.BindingTest)
lumetra_jvm_test(jvm_boundary varrow.iso.jvmtest.BoundaryTest)
lumetra_jvm_test(jvm_square_lighting varrow.iso.jvmtest.SquareLightingTest)
lumetra_jvm_test(jvm_update_cycle varrow.iso.jvmtest.UpdateCycleTest)
# Expectations about what the lighting computes (shadows, sight lines, contributions).
lumetra_jvm_test(jvm_lighting_results varrow.iso.jvmtest.LightingResultsTest)
# How LightingJNI finds its library: the order, the failure message, the extraction from the jar.
lumetra_jvm_test(jvm_native_loader varrow.iso.NativeLoaderTest)

# The demo, headless and short: it must publish results every frame and write pictures that show
# lit and dark squares. (The demo replaces the files of an earlier run in its output folder.)
set(LUMETRA_DEMO_TEST_DIR "${CMAKE_BINARY_DIR}/demo-test")
add_test(NAME jvm_demo_run
         COMMAND ${LUMETRA_JAVA_TEST_COMMAND} varrow.iso.demo.Demo
                 --frames 16 --players 2 --pictures 3 --square-px 5 --frame-ms 0
                 --out "${LUMETRA_DEMO_TEST_DIR}")
set_tests_properties(jvm_demo_run PROPERTIES
                     FAIL_REGULAR_EXPRESSION "${LUMETRA_JNI_FAILURE_PATTERNS}"
                     FIXTURES_SETUP lumetra_demo_output
                     LABELS "jvm;demo"
                     TIMEOUT 300)
lumetra_jvm_test(jvm_demo_pictures varrow.iso.jvmtest.DemoOutputTest
                 "-Dlumetra.demo.output=${LUMETRA_DEMO_TEST_DIR}")
set_tests_properties(jvm_demo_pictures PROPERTIES
                     FIXTURES_REQUIRED lumetra_demo_output
                     LABELS "jvm;demo"
                     TIMEOUT 120)

# Recordings (docs/recording.md). The demo again, recording every call into a file (LUMETRA_RECORD
# when the library loads); lumetra-replay must give that run's answers and draw its pictures.
set(LUMETRA_DEMO_RECORD_DIR "${CMAKE_BINARY_DIR}/demo-record")
file(MAKE_DIRECTORY "${LUMETRA_DEMO_RECORD_DIR}")
add_test(NAME jvm_demo_record
         COMMAND "${CMAKE_COMMAND}" -E env "LUMETRA_RECORD=${LUMETRA_DEMO_RECORD_DIR}/demo.lrec"
                 ${LUMETRA_JAVA_TEST_COMMAND} varrow.iso.demo.Demo
                 --frames 12 --players 2 --pictures 3 --square-px 4 --frame-ms 0
                 --out "${LUMETRA_DEMO_RECORD_DIR}")
set_tests_properties(jvm_demo_record PROPERTIES
                     FAIL_REGULAR_EXPRESSION "${LUMETRA_JNI_FAILURE_PATTERNS};lumetra: "
                     FIXTURES_SETUP lumetra_demo_recording
                     LABELS "jvm;demo;replay"
                     TIMEOUT 300)
lumetra_jvm_test(jvm_replay_demo varrow.iso.replay.ReplayDemoTest
                 "-Dlumetra.demo.recording=${LUMETRA_DEMO_RECORD_DIR}/demo.lrec"
                 "-Dlumetra.demo.output=${LUMETRA_DEMO_RECORD_DIR}")
set_tests_properties(jvm_replay_demo PROPERTIES FIXTURES_REQUIRED lumetra_demo_recording
                                                LABELS "jvm;demo;replay")
# The committed recording of the demo through the jar's entry point, with the hash stored when
# it was made, and lumetra-replay's parts.
file(STRINGS "${PROJECT_SOURCE_DIR}/tests/replay/demo.expected" LUMETRA_REPLAY_TOTAL REGEX "^total ")
string(REGEX REPLACE "^total ([0-9a-f]+).*" "\\1" LUMETRA_REPLAY_TOTAL "${LUMETRA_REPLAY_TOTAL}")
add_test(NAME jvm_replay_recording
         COMMAND "${Java_JAVA_EXECUTABLE}" -Xcheck:jni -Djava.awt.headless=true
                 "-Djava.library.path=$<TARGET_FILE_DIR:lumetra>"
                 -jar "${LUMETRA_JAVA_OUTPUT_DIR}/${LUMETRA_JAR_NAME}.jar"
                 "${PROJECT_SOURCE_DIR}/tests/replay/demo.lrec" --quiet
                 --expect "${LUMETRA_REPLAY_TOTAL}")
set_tests_properties(jvm_replay_recording PROPERTIES
                     FAIL_REGULAR_EXPRESSION "${LUMETRA_JNI_FAILURE_PATTERNS}"
                     LABELS "jvm;replay"
                     TIMEOUT 300)
lumetra_jvm_test(jvm_replay varrow.iso.replay.ReplayTest "-Dlumetra.source.dir=${PROJECT_SOURCE_DIR}")
lumetra_jvm_test(jvm_replay_parts varrow.iso.replay.PlannerTest)
# LUMETRA_RECORD and LUMETRA_RECORD_MAX_MB as the library reads them when it loads.
lumetra_jvm_test(jvm_record_environment varrow.iso.replay.RecordingEnvironmentTest)
set_tests_properties(jvm_replay jvm_replay_parts jvm_record_environment PROPERTIES
                     LABELS "jvm;replay")
