# Writes the module-definition (.def) file of a Windows build from the header javac -h
# generated for varrow.iso.LightingJNI, so that the export table follows the Java class.
#
#   cmake -DHEADER=<varrow_iso_LightingJNI.h> -DOUTPUT=<file.def> -DLIBRARY=<lumetra32.dll>
#         -DDECORATED=<ON|OFF> -P generate-def.cmake
#
# DECORATED=OFF (64-bit): each export is the plain JNI name.
# DECORATED=ON (32-bit): each export is _Name@N, the name a 32-bit JVM looks up, bound to the
# compiler's symbol Name@N of the __stdcall function. N (the bytes of arguments) is computed
# here from the method's JNI signature, independently of the compiler: if the C prototype
# disagrees, the symbol Name@N does not exist and the link fails (stdcall fix-up is disabled).

foreach(var HEADER OUTPUT LIBRARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate-def.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${HEADER}" text)
# CMake lists split at ";" and do not split inside "[...]": signatures use both ("[I",
# "Ljava/lang/String;"), so spell them "<" and "," before matching.
string(REPLACE "[" "<" text "${text}")
string(REPLACE ";" "," text "${text}")
# Each method comes as a comment block with its signature, then the prototype:
#  * Signature: (IIZ)V
#  */
# JNIEXPORT void JNICALL Java_varrow_iso_LightingJNI_name
string(REGEX MATCHALL "Signature: \\([^)]*\\)[^\n]*\n \\*/\nJNIEXPORT [^\n]* JNICALL [A-Za-z0-9_]+"
       blocks "${text}")
list(LENGTH blocks count)
if(count EQUAL 0)
  message(FATAL_ERROR "generate-def.cmake: no native methods found in ${HEADER}")
endif()

# Bytes of the arguments of a JNI signature's parameter list, plus 8 for JNIEnv* and jclass:
# long and double take 8, every other type (incl. arrays and objects) 4.
function(lumetra_argument_bytes params out)
  set(bytes 8)
  string(REGEX REPLACE "<+(L[^,]*,|.)" "A" params "${params}")  # arrays are references
  string(REGEX REPLACE "L[^,]*," "A" params "${params}")         # so are objects
  string(LENGTH "${params}" n)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${params}" ${i} 1 c)
    if(c STREQUAL "J" OR c STREQUAL "D")
      math(EXPR bytes "${bytes} + 8")
    else()
      math(EXPR bytes "${bytes} + 4")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

set(def "; Generated from ${HEADER} by cmake/windows/generate-def.cmake; do not edit.\n")
string(APPEND def "LIBRARY ${LIBRARY}\nEXPORTS\n")
set(names "")
foreach(block IN LISTS blocks)
  string(REGEX MATCH "Signature: \\(([^)]*)\\)" _ "${block}")
  set(params "${CMAKE_MATCH_1}")
  string(REGEX MATCH "JNICALL ([A-Za-z0-9_]+)$" _ "${block}")
  set(name "${CMAKE_MATCH_1}")
  list(APPEND names "${name}")
  if(DECORATED)
    lumetra_argument_bytes("${params}" bytes)
    string(APPEND def "  _${name}@${bytes} = ${name}@${bytes}\n")
  else()
    string(APPEND def "  ${name}\n")
  endif()
endforeach()

# A name the regular expression missed would silently drop an export: cross-check the count.
string(REGEX MATCHALL "JNIEXPORT [^\n]* JNICALL Java_[A-Za-z0-9_]+" prototypes "${text}")
list(LENGTH prototypes prototype_count)
if(NOT prototype_count EQUAL count)
  message(FATAL_ERROR "generate-def.cmake: ${prototype_count} prototypes but ${count} signatures "
                      "in ${HEADER}")
endif()

# Rewrite only when the content changes, so the library does not relink needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL def)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${def}")
