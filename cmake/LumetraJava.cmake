# The Java side of the build: the demo host (varrow.iso.demo) and the tests that run through the
# real JVM. Both are compiled together with the real varrow.iso.LightingJNI class, and every test
# loads the library just built, by its System.loadLibrary name, from java.library.path.
#
#   build/<preset>/java/lumetra-demo.jar       LightingJNI + the demo (entry point: the demo)
#   build/<preset>/java/lumetra-jvm-tests.jar  the plain-Java test runner and its test classes
#
# CTest runs every JVM with -Xcheck:jni; a "WARNING in native method" (or a fatal JNI error) in
# the output fails the test even when the JVM exits with 0.

find_package(Java 11 REQUIRED COMPONENTS Runtime Development)
include(UseJava)

set(LUMETRA_JAVA_OUTPUT_DIR "${CMAKE_BINARY_DIR}/java")
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 -Xlint:all -Werror)

file(GLOB_RECURSE LUMETRA_DEMO_SOURCES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/java/varrow/iso/demo/*.java")
add_jar(lumetra_demo
        SOURCES "${PROJECT_SOURCE_DIR}/java/varrow/iso/LightingJNI.java" ${LUMETRA_DEMO_SOURCES}
        OUTPUT_NAME lumetra-demo
        OUTPUT_DIR "${LUMETRA_JAVA_OUTPUT_DIR}"
        ENTRY_POINT varrow.iso.demo.Demo)

file(GLOB_RECURSE LUMETRA_JVM_TEST_SOURCES CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/jvm/*.java")
add_jar(lumetra_jvm_tests
        SOURCES ${LUMETRA_JVM_TEST_SOURCES}
        INCLUDE_JARS lumetra_demo
        OUTPUT_NAME lumetra-jvm-tests
        OUTPUT_DIR "${LUMETRA_JAVA_OUTPUT_DIR}")

if(WIN32)
  set(_lumetra_cp_sep "$<SEMICOLON>")
else()
  set(_lumetra_cp_sep ":")
endif()
set(LUMETRA_JVM_CLASSPATH
    "${LUMETRA_JAVA_OUTPUT_DIR}/lumetra-demo.jar${_lumetra_cp_sep}${LUMETRA_JAVA_OUTPUT_DIR}/lumetra-jvm-tests.jar")

# The command line every JVM test starts with: checked JNI, no display, the built library.
set(LUMETRA_JAVA_TEST_COMMAND
    "${Java_JAVA_EXECUTABLE}" -Xcheck:jni -Djava.awt.headless=true
    "-Djava.library.path=$<TARGET_FILE_DIR:lumetra>"
    -cp "${LUMETRA_JVM_CLASSPATH}")
set(LUMETRA_JNI_FAILURE_PATTERNS "WARNING in native method;FATAL ERROR in native method")

enable_testing()

# One CTest test per test class, each in a fresh JVM (the library's state is process-wide).
function(lumetra_jvm_test name class)
  add_test(NAME ${name}
           COMMAND ${LUMETRA_JAVA_TEST_COMMAND} varrow.iso.jvmtest.JvmTestMain
                   varrow.iso.jvmtest.${class})
  set_tests_properties(${name} PROPERTIES
                       FAIL_REGULAR_EXPRESSION "${LUMETRA_JNI_FAILURE_PATTERNS}"
                       LABELS jvm
                       TIMEOUT 300)
endfunction()

lumetra_jvm_test(jvm_bindings BindingTest)
lumetra_jvm_test(jvm_boundary BoundaryTest)
lumetra_jvm_test(jvm_square_lighting SquareLightingTest)
lumetra_jvm_test(jvm_update_cycle UpdateCycleTest)
# Expectations about what the lighting computes (shadows, sight lines, contributions).
lumetra_jvm_test(jvm_lighting_results LightingResultsTest)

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
add_test(NAME jvm_demo_pictures
         COMMAND ${LUMETRA_JAVA_TEST_COMMAND} varrow.iso.jvmtest.DemoOutputCheck
                 "${LUMETRA_DEMO_TEST_DIR}")
set_tests_properties(jvm_demo_pictures PROPERTIES
                     FIXTURES_REQUIRED lumetra_demo_output
                     LABELS "jvm;demo"
                     TIMEOUT 120)
