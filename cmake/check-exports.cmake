# Checks the export and import tables of a build of the library against the Java class.
#
#   Windows: cmake -DOBJDUMP=<objdump> -DDLL=<lumetra64.dll> -DJAVA_SOURCE=<LightingJNI.java>
#                  -DDECORATED=<ON|OFF> -DIMPORTS=<KERNEL32.dll,msvcrt.dll> -P check-exports.cmake
#   Linux:   cmake -DFORMAT=ELF -DNM=<nm> -DREADELF=<readelf> -DDLL=<liblumetra64.so>
#                  -DJAVA_SOURCE=<LightingJNI.java> -DIMPORTS=<libstdc++.so.6,...> -P ...
#
# The expected names are derived from the Java source itself (its `native` declarations and
# their Java parameter types), not from the JNI header the .def file is generated from, so a
# fault in that generation shows here. 64-bit: Java_varrow_iso_LightingJNI_<method>. 32-bit
# Windows: _Java_varrow_iso_LightingJNI_<method>@N, N = 8 + 4 per int, float, boolean, array or
# other reference + 8 per long or double. The export table (on Linux the defined dynamic
# symbols) must hold exactly these names, and the import table (the NEEDED libraries) exactly
# the libraries in IMPORTS.

set(LUMETRA_NATIVE_METHOD_COUNT 43)

if(NOT DEFINED FORMAT)
  set(FORMAT PE)
endif()
if(FORMAT STREQUAL "ELF")
  set(tools NM READELF)
else()
  set(tools OBJDUMP)
endif()
foreach(var ${tools} DLL JAVA_SOURCE IMPORTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check-exports.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" IMPORTS "${IMPORTS}")

# --- Expected exports, from the Java class --------------------------------------------------
file(READ "${JAVA_SOURCE}" java)
# Make the text list-safe and drop comments.
string(REPLACE ";" " SEMICOLON " java "${java}")
string(REPLACE "[" " OPEN " java "${java}")
string(REPLACE "]" " CLOSE " java "${java}")
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " java "${java}")
string(REGEX REPLACE "//[^\n]*" " " java "${java}")
string(REGEX REPLACE "[ \t\r\n]+" " " java "${java}")

get_filename_component(class_file "${JAVA_SOURCE}" NAME_WE)
string(REGEX MATCH "package ([A-Za-z0-9_.]+) SEMICOLON" _ "${java}")
set(package "${CMAKE_MATCH_1}")
# JNI short names escape "_" inside identifiers as "_1" and turn the package dots into "_".
string(REPLACE "_" "_1" mangled_class "${package}.${class_file}")
string(REPLACE "." "_" mangled_class "${mangled_class}")

string(REGEX MATCHALL "native [A-Za-z0-9_. ]+ [A-Za-z0-9_]+ ?\\([^)]*\\)" declarations "${java}")
set(expected "")
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "([A-Za-z0-9_]+) ?\\(([^)]*)\\)$" _ "${declaration}")
  set(method "${CMAKE_MATCH_1}")
  set(params "${CMAKE_MATCH_2}")
  string(REPLACE "_" "_1" method_mangled "${method}")
  set(name "Java_${mangled_class}_${method_mangled}")
  if(DECORATED)
    set(bytes 8)
    string(STRIP "${params}" params)
    if(NOT params STREQUAL "")
      string(REPLACE "," ";" param_list "${params}")
      foreach(param IN LISTS param_list)
        string(REGEX REPLACE "@[A-Za-z0-9_.]+" "" param "${param}")  # annotations
        string(REGEX REPLACE "(^| )final " " " param "${param}")
        string(STRIP "${param}" param)
        if(param MATCHES "OPEN CLOSE|\\.\\.\\.")
          math(EXPR bytes "${bytes} + 4")  # arrays (and varargs) are references
        elseif(param MATCHES "^(long|double) ")
          math(EXPR bytes "${bytes} + 8")
        else()
          math(EXPR bytes "${bytes} + 4")
        endif()
      endforeach()
    endif()
    set(name "_${name}@${bytes}")
  endif()
  list(APPEND expected "${name}")
endforeach()
list(LENGTH expected expected_count)
if(NOT expected_count EQUAL LUMETRA_NATIVE_METHOD_COUNT)
  message(FATAL_ERROR "${JAVA_SOURCE} declares ${expected_count} native methods, expected "
                      "${LUMETRA_NATIVE_METHOD_COUNT}")
endif()

# --- Actual tables ---------------------------------------------------------------------------
function(lumetra_run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed")
  endif()
  string(REPLACE ";" " SEMICOLON " text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(exported "")
set(imported "")
if(FORMAT STREQUAL "ELF")
  lumetra_run(symbols "${NM}" -D --defined-only "${DLL}")
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
  lumetra_run(dynamic "${READELF}" -W -d "${DLL}")
  string(REGEX MATCHALL "Shared library: <[^>]*>" needed "${dynamic}")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE "^Shared library: <(.*)>$" "\\1" entry "${entry}")
    list(APPEND imported "${entry}")
  endforeach()
else()
  lumetra_run(dump "${OBJDUMP}" -p "${DLL}")
  string(REGEX MATCH "<Ordinal/Name Pointer> Table\n(([ \t]*<[ 0-9]+> [^\n]*\n)*)" _ "${dump}")
  string(REGEX MATCHALL "<[ 0-9]+> [^\n]*" entries "${CMAKE_MATCH_1}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^<[ 0-9]+> " "" entry "${entry}")
    list(APPEND exported "${entry}")
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]*" import_lines "${dump}")
  foreach(line IN LISTS import_lines)
    string(REGEX REPLACE "^DLL Name: " "" line "${line}")
    string(STRIP "${line}" line)
    list(APPEND imported "${line}")
  endforeach()
endif()

# --- Compare -----------------------------------------------------------------------------------
set(failures "")
function(lumetra_compare_sets what expected_list actual_list)
  set(missing ${expected_list})
  list(REMOVE_ITEM missing ${actual_list} "")
  set(extra ${actual_list})
  list(REMOVE_ITEM extra ${expected_list} "")
  set(duplicates ${actual_list})
  list(REMOVE_DUPLICATES duplicates)
  list(LENGTH duplicates unique_count)
  list(LENGTH actual_list actual_count)
  set(text "")
  foreach(name IN LISTS missing)
    string(APPEND text "  missing ${what}: ${name}\n")
  endforeach()
  foreach(name IN LISTS extra)
    string(APPEND text "  unexpected ${what}: ${name}\n")
  endforeach()
  if(NOT unique_count EQUAL actual_count)
    string(APPEND text "  duplicate ${what} entries\n")
  endif()
  set(failures "${failures}${text}" PARENT_SCOPE)
endfunction()

lumetra_compare_sets("export" "${expected}" "${exported}")
lumetra_compare_sets("import" "${IMPORTS}" "${imported}")

list(LENGTH exported exported_count)
get_filename_component(dll_name "${DLL}" NAME)
if(failures)
  message(FATAL_ERROR "${dll_name}: the export or import table differs from the Java class "
                      "${package}.${class_file}:\n${failures}")
endif()
string(REPLACE ";" ", " imported_text "${imported}")
message(STATUS "${dll_name}: exactly the ${exported_count} native methods of ${package}.${class_file}"
               " are exported; imports: ${imported_text}")
