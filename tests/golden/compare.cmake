# Compares golden result files (see tests/golden/CMakeLists.txt).
#
#   -DRESULT=<result.txt> -DEXPECTED=<expected.txt>   against the committed hashes
#   -DRESULT=<result.txt> -DPEERS=<a;b>               against other builds' results
#   -DRESULT=<result.txt> -DUPDATE=<expected.txt>     write the committed hashes
#
# Lines starting with '#' describe a build and are not compared. An expected file whose only
# hash line is "pending" has not been frozen yet: the comparison reports that and is skipped.

function(lumetra_golden_lines file out)
  file(STRINGS "${file}" lines)
  set(kept "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

function(lumetra_golden_total lines out)
  set(total "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^total ([0-9a-f]+)$")
      set(total "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${total}" PARENT_SCOPE)
endfunction()

# Names the first lines in which two results differ, for the failure message.
function(lumetra_golden_diff ours theirs out)
  set(text "")
  list(LENGTH ours n_ours)
  list(LENGTH theirs n_theirs)
  if(NOT n_ours EQUAL n_theirs)
    string(APPEND text "  ${n_ours} lines here, ${n_theirs} there\n")
  endif()
  set(shown 0)
  math(EXPR last "${n_ours} - 1")
  if(last GREATER_EQUAL 0)
    foreach(i RANGE ${last})
      list(GET ours ${i} a)
      if(i LESS n_theirs)
        list(GET theirs ${i} b)
      else()
        set(b "(none)")
      endif()
      if(NOT a STREQUAL b AND shown LESS 8)
        string(APPEND text "  here:  ${a}\n  there: ${b}\n")
        math(EXPR shown "${shown} + 1")
      endif()
    endforeach()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${RESULT}")
  message("golden: no result at ${RESULT} (golden.run did not produce one)")
  return()
endif()
lumetra_golden_lines("${RESULT}" ours)
lumetra_golden_total("${ours}" our_total)
if(our_total STREQUAL "")
  message(FATAL_ERROR "golden: ${RESULT} has no total line")
endif()

if(DEFINED UPDATE)
  string(JOIN "\n" body ${ours})
  file(WRITE "${UPDATE}"
       "# Golden results of the scenario in tests/golden (FNV-1a 64 of every published query\n"
       "# result, per checkpoint and player). Every build must reproduce them exactly.\n"
       "# Refresh after an intended change of results, from the Linux build:\n"
       "#   cmake --build --preset default --target lumetra_golden_update\n"
       "${body}\n")
  message(STATUS "golden: wrote ${UPDATE} (total ${our_total})")
  return()
endif()

if(DEFINED EXPECTED)
  lumetra_golden_lines("${EXPECTED}" expected)
  if(expected STREQUAL "pending")
    message("golden: pending: ${EXPECTED} holds no frozen hashes yet; this build gives total "
            "${our_total} (freeze with: cmake --build --preset default --target "
            "lumetra_golden_update)")
    return()
  endif()
  if(NOT ours STREQUAL expected)
    lumetra_golden_total("${expected}" expected_total)
    lumetra_golden_diff("${ours}" "${expected}" diff)
    message(FATAL_ERROR "golden: total ${our_total} differs from the committed ${expected_total} "
                        "(${EXPECTED}):\n${diff}If the change of results is intended, refresh it "
                        "with: cmake --build --preset default --target lumetra_golden_update")
  endif()
  message(STATUS "golden: total ${our_total} equals the committed hashes")
endif()

if(DEFINED PEERS)
  set(failures "")
  foreach(peer IN LISTS PEERS)
    if(NOT EXISTS "${peer}")
      string(APPEND failures "${peer} does not exist: run that build's tests first\n")
      continue()
    endif()
    lumetra_golden_lines("${peer}" theirs)
    lumetra_golden_total("${theirs}" their_total)
    if(NOT ours STREQUAL theirs)
      lumetra_golden_diff("${ours}" "${theirs}" diff)
      string(APPEND failures "total ${our_total} here, ${their_total} in ${peer}:\n${diff}")
    else()
      message(STATUS "golden: total ${our_total} equals ${peer}")
    endif()
  endforeach()
  if(failures)
    message(FATAL_ERROR "golden: the builds disagree:\n${failures}")
  endif()
endif()
