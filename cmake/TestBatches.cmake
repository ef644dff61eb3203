# Run at build time, after a test program links: lists the program's tests and
# writes the CTest file that registers them, several tests of one suite to a
# process. Starting a sanitizer build's program costs far more than most of
# its tests, so a run that started one process per test spent most of its
# processor time starting processes.
#
# Inputs (-D): TEST_PROGRAM (name), TEST_EXECUTABLE, TEST_WORKING_DIR,
# TEST_BATCH (tests per process at most), TEST_PROPERTIES (a list of property
# names and values for every registered test), CTEST_FILE (what to write).

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${listing_result}):\n${listing}\n${listing_errors}")
endif()

# A bracket argument holds any text a test name can have, quotes included.
function(bracket out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

set(content "")
set(suites "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_of_${suite}" "")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(name "${CMAKE_MATCH_1}")
    # A disabled test is not run, as gtest itself would not run it.
    if(NOT name MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      list(APPEND "tests_of_${suite}" "${name}")
    endif()
  endif()
endforeach()

set(skip_rule "")
foreach(suite IN LISTS suites)
  set(names ${tests_of_${suite}})
  list(LENGTH names count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR batches "(${count} + ${TEST_BATCH} - 1) / ${TEST_BATCH}")
  set(start 0)
  foreach(batch RANGE 1 ${batches})
    list(SUBLIST names ${start} ${TEST_BATCH} members)
    math(EXPR start "${start} + ${TEST_BATCH}")
    list(LENGTH members members_count)
    set(filter "")
    foreach(member IN LISTS members)
      if(NOT filter STREQUAL "")
        string(APPEND filter ":")
      endif()
      string(APPEND filter "${suite}.${member}")
    endforeach()
    # One test keeps its own name; a group is named by its program and suite,
    # since two programs may hold suites of the same name.
    if(members_count EQUAL 1)
      set(test_name "${suite}.${members}")
    elseif(batches EQUAL 1)
      set(test_name "${TEST_PROGRAM} ${suite}")
    else()
      set(test_name "${TEST_PROGRAM} ${suite} ${batch}/${batches}")
    endif()
    bracket(q_name "${test_name}")
    bracket(q_exe "${TEST_EXECUTABLE}")
    bracket(q_filter "--gtest_filter=${filter}")
    bracket(q_dir "${TEST_WORKING_DIR}")
    string(APPEND content "add_test(${q_name} ${q_exe} ${q_filter})\n")
    # Without the times of an earlier run CTest starts the costliest first: a
    # group costs about as many tests as it holds. The program's own
    # properties come after, so a COST there wins.
    string(APPEND content "set_tests_properties(${q_name} PROPERTIES WORKING_DIRECTORY ${q_dir} COST ${members_count}")
    set(is_value FALSE)
    foreach(item IN LISTS TEST_PROPERTIES)
      if(is_value)
        bracket(q_item "${item}")
        string(APPEND content " ${q_item}")
        set(is_value FALSE)
      else()
        string(APPEND content " ${item}")
        set(is_value TRUE)
      endif()
    endforeach()
    # A lone test that skips shows as skipped. A group passes or fails on its
    # exit status alone: gtest's summary cannot tell "all skipped" from "all
    # failed" by a pattern, and a failure must never read as a skip.
    if(members_count EQUAL 1)
      string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND content ")\n")
  endforeach()
endforeach()

file(WRITE "${CTEST_FILE}" "${content}")
