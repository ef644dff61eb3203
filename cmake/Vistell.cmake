# Helpers shared by every folder: warnings, unit-test executables, fuzz targets.

set(VISTELL_ROOT ${CMAKE_SOURCE_DIR})

# Warnings stop the build only where asked (the presets developers and CI use):
# a user's own build type or a newer compiler must not fail on a new warning.
function(vistell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Clang checks each GUARDED_BY member is touched only with its lock held.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  if(VISTELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12's -O3 flow analysis reports overlapping or oversized copies in
    # std::string and std::vector that cannot happen (its bugs 105329 and
    # 105651): they stay warnings so the optimised builds still stop on the rest.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overread)
    endif()
  endif()
endfunction()

# A test program starts once for every test it holds, a thousand times a run.
# Linked at a fixed address, the loader has nothing to relocate, which takes
# about a third off each start of a sanitizer build. ThreadSanitizer keeps
# position independence: its memory layout expects it.
function(vistell_test_program target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  # GCC 12 at -O3 takes the insert of `"text" + std::string(...)`, which
  # tests build their texts and paths with, for an overlapping copy (its bug
  # 105329) and would stop an optimised build with the test control.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Registers a test program's tests with CTest, found by running the program
# once it links. Tests of one suite share a process, BATCH (default 10) at a
# time: most tests take far less than the start of their program. Programs
# whose every test starts its own processes and runs for seconds pass BATCH 1,
# which keeps one test to a process and lets CTest spread them.
set(VISTELL_TEST_BATCHES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestBatches.cmake)
function(vistell_discover_tests target)
  cmake_parse_arguments(ARG "" "BATCH;WORKING_DIRECTORY" "PROPERTIES" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 10)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # A change to how tests are grouped links the program again, which lists
  # its tests again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VISTELL_TEST_BATCHES_SCRIPT})
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${base}_batches.cmake"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_PROGRAM=${target}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${ARG_WORKING_DIRECTORY}"
            -D "TEST_BATCH=${ARG_BATCH}"
            -D "TEST_PROPERTIES=${ARG_PROPERTIES}"
            -D "CTEST_FILE=${base}_batches.cmake"
            -P "${VISTELL_TEST_BATCHES_SCRIPT}"
    VERBATIM)
  file(WRITE "${base}_include.cmake"
    "if(EXISTS \"${base}_batches.cmake\")\n"
    "  include(\"${base}_batches.cmake\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Unit tests of one folder: every *_test.cpp becomes part of <name>; every
# *_thread_test.cpp goes into <name>_thread, labelled "thread", so the TSan
# build can run just those.
function(vistell_add_tests name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB all_tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(plain)
  set(threaded)
  foreach(f ${all_tests})
    if(f MATCHES "_thread_test\\.cpp$")
      list(APPEND threaded ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()
  if(plain)
    add_executable(${name} ${plain})
    vistell_test_program(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    vistell_warnings(${name})
    vistell_discover_tests(${name} PROPERTIES LABELS unit)
  endif()
  if(threaded)
    add_executable(${name}_thread ${threaded})
    vistell_test_program(${name}_thread)
    target_link_libraries(${name}_thread PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    vistell_warnings(${name}_thread)
    vistell_discover_tests(${name}_thread PROPERTIES LABELS thread)
    set_property(GLOBAL APPEND PROPERTY VISTELL_THREAD_TESTS ${name}_thread)
  endif()
endfunction()

# Fuzz targets: <dir>/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput. With
# VISTELL_FUZZ (clang) they are real libFuzzer binaries; otherwise each links a
# replay driver that runs its seed corpus (<dir>/corpus/<name>/) plus a fixed
# set of generated inputs, registered as a test so every run exercises it.
# A fuzz target earns its keep by the inputs it runs: the fuzz build (every
# library it links included) is optimised as libFuzzer builds usually are,
# which keeps every sanitizer check and runs several times faster than -O0.
if(VISTELL_FUZZ)
  add_compile_options(-O1)
endif()

function(vistell_add_fuzzers dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(f ${fuzzers})
    get_filename_component(base ${f} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${base})
    set(target fuzz_${stem})
    add_executable(${target} ${f})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    vistell_warnings(${target})
    set(corpus ${dir}/corpus/${stem})
    if(VISTELL_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      target_sources(${target} PRIVATE ${VISTELL_ROOT}/tests/fuzz_replay_main.cpp)
      add_test(NAME ${target} COMMAND ${target} ${corpus})
      set_tests_properties(${target} PROPERTIES LABELS fuzz)
    endif()
  endforeach()
endfunction()

function(vistell_add_bench name)
  if(VISTELL_BENCH)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE vistell_runtime vistell_core_testing benchmark::benchmark benchmark::benchmark_main)
    vistell_warnings(${name})
  endif()
endfunction()
