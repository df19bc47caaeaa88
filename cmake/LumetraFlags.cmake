# Compiler and linker flags of the engine.
#
# Results must be bit-identical on every target, so every build uses scalar SSE2 arithmetic
# (32-bit x86 included) and no floating-point contraction or fast-math.

set(LUMETRA_FP_FLAGS -ffp-contract=off -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86|AMD64|x86_64")
  list(APPEND LUMETRA_FP_FLAGS -msse2 -mfpmath=sse)
endif()

# Hardening of what ships. On Linux: stack canaries in functions with arrays or address-taken
# locals, libc's checked string and memory calls (optimised builds only: the checks need the
# optimiser's object sizes, and glibc warns without it; not under sanitizers, which intercept
# the same calls), full RELRO (relocations read-only, every symbol bound at load) and a
# non-executable stack. On Windows: ASLR (with 64-bit entropy on x86-64) and DEP. None of these
# changes how floating point is computed: they add canary checks, replace libc calls by checked
# ones and set loader flags; the golden scenario compares results with fixed hashes.
# tests/hardening/check-hardening.cmake checks the built library.
set(LUMETRA_HARDENING_COMPILE_FLAGS)
set(LUMETRA_HARDENING_LINK_FLAGS)
if(WIN32)
  list(APPEND LUMETRA_HARDENING_LINK_FLAGS -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND LUMETRA_HARDENING_LINK_FLAGS -Wl,--high-entropy-va)
  endif()
elseif(NOT APPLE)
  list(APPEND LUMETRA_HARDENING_COMPILE_FLAGS -fstack-protector-strong)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(LUMETRA_FORTIFY ON)
    list(APPEND LUMETRA_HARDENING_COMPILE_FLAGS
         "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
         "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  endif()
  list(APPEND LUMETRA_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()

# Applied to everything that compiles engine sources or includes engine headers.
function(lumetra_engine_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${LUMETRA_FP_FLAGS}
                                           ${LUMETRA_HARDENING_COMPILE_FLAGS}
                                           -fvisibility=hidden -fvisibility-inlines-hidden)
  if(LUMETRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(lumetra_library_link_flags target)
  target_link_options(${target} PRIVATE ${LUMETRA_HARDENING_LINK_FLAGS})
  lumetra_add_hardening_test(${target})
  if(NOT WIN32 AND NOT APPLE)
    # Refuse undefined symbols: the library links nothing but the C++ runtime. (Sanitizer
    # runtimes are linked into the executable, so a sanitized library has undefined references
    # by design.) Only the 43 Java_varrow_iso_LightingJNI_* functions leave the library.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_options(${target} PRIVATE
                        "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 "${PROJECT_SOURCE_DIR}/cmake/exports.map")
  endif()
endfunction()

# A CTest test that reads the built library's headers and checks the hardening above
# (readelf on Linux, objdump on the Windows DLLs). Registered with the library, so it exists in
# every build that has tests; it needs no emulator.
function(lumetra_add_hardening_test target)
  if(NOT LUMETRA_BUILD_TESTS OR APPLE)
    return()
  endif()
  if(WIN32)
    set(_tool "${CMAKE_OBJDUMP}")
    set(_format PE)
  else()
    find_program(LUMETRA_READELF NAMES readelf "${CMAKE_READELF}")
    set(_tool "${LUMETRA_READELF}")
    set(_format ELF)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_bits 64)
  else()
    set(_bits 32)
  endif()
  add_test(NAME library_hardening
           COMMAND "${CMAKE_COMMAND}" "-DLIBRARY=$<TARGET_FILE:${target}>" "-DTOOL=${_tool}"
                   "-DFORMAT=${_format}" "-DBITS=${_bits}"
                   "-DCOMPILE_COMMANDS=${CMAKE_BINARY_DIR}/compile_commands.json"
                   "-DFORTIFY=$<AND:$<BOOL:${LUMETRA_FORTIFY}>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>"
                   -P "${PROJECT_SOURCE_DIR}/tests/hardening/check-hardening.cmake")
  set_tests_properties(library_hardening PROPERTIES LABELS unit)
endfunction()
