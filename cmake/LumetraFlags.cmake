# Compiler and linker flags of the engine.
#
# Results must be bit-identical on every target, so every build uses scalar SSE2 arithmetic
# (32-bit x86 included) and no floating-point contraction or fast-math.

set(LUMETRA_FP_FLAGS -ffp-contract=off -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86|AMD64|x86_64")
  list(APPEND LUMETRA_FP_FLAGS -msse2 -mfpmath=sse)
endif()

# Applied to everything that compiles engine sources or includes engine headers.
function(lumetra_engine_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${LUMETRA_FP_FLAGS}
                                           -fvisibility=hidden -fvisibility-inlines-hidden)
  if(LUMETRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(lumetra_library_link_flags target)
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
