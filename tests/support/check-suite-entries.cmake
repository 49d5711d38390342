# Checks the CTest entries per suite end to end: lists the fixture program
# through SuiteEntries.cmake, runs the entries with CTest without and with
# TESS_REQUIRE_DISPLAY and compares each entry's result and case count.
#   cmake -D FIXTURE=<program> -D CTEST=<ctest> -D WORK=<scratch dir> -P check-suite-entries.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -D PROGRAM=${FIXTURE} -D OUTPUT=${WORK}/entries.cmake
                        -D LABELS=core,gl -D WORKING_DIRECTORY=${WORK}
                        -P "${CMAKE_CURRENT_LIST_DIR}/SuiteEntries.cmake"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "SuiteEntries.cmake failed on the fixture")
endif()
file(WRITE "${WORK}/CTestTestfile.cmake" "include(\"${WORK}/entries.cmake\")\n")

set(failures 0)
# expect(<output> <entry> <status> <cases run>)
function(expect output entry status cases)
  set(where "${entry} (${mode})")
  if(NOT output MATCHES "Start +([0-9]+): ${entry}\n")
    message(SEND_ERROR "${where}: no entry")
    return()
  endif()
  set(n ${CMAKE_MATCH_1})
  if(NOT output MATCHES "Test +#${n}: ${entry} \\.+ *(\\*\\*\\*)?([A-Za-z]+)")
    message(SEND_ERROR "${where}: no result")
  elseif(NOT CMAKE_MATCH_2 STREQUAL status)
    message(SEND_ERROR "${where}: ${CMAKE_MATCH_2}, expected ${status}")
  endif()
  if(NOT output MATCHES "\n${n}: \\[==========\\] ([0-9]+) tests? from [0-9]+ test suites? ran")
    message(SEND_ERROR "${where}: no case count")
  elseif(NOT CMAKE_MATCH_1 EQUAL cases)
    message(SEND_ERROR "${where}: ${CMAKE_MATCH_1} cases ran, expected ${cases}")
  endif()
endfunction()

foreach(mode free required)
  if(mode STREQUAL free)
    set(env --unset=TESS_REQUIRE_DISPLAY)
  else()
    set(env TESS_REQUIRE_DISPLAY=1)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${env} "${CTEST}" --test-dir "${WORK}" -V
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(result EQUAL 0)
    message(SEND_ERROR "${mode}: ctest passed although an entry fails")
  endif()
  if(NOT output MATCHES "Total Tests: 6\n" AND NOT output MATCHES "out of 6\n")
    message(SEND_ERROR "${mode}: expected 6 entries:\n${output}")
  endif()
  if(mode STREQUAL free)
    expect("${output}" Passing Passed 1)
    expect("${output}" AllSkip Skipped 2)
    expect("${output}" SomeSkip Passed 2)
  else()
    expect("${output}" Passing Passed 1)
    expect("${output}" AllSkip Failed 2)
    expect("${output}" SomeSkip Failed 2)
  endif()
  expect("${output}" SkipBesideFailure Failed 2)
  expect("${output}" Typed Passed 3)
  expect("${output}" Param Passed 3)
endforeach()

# Four suites to an entry (the sanitizer tree): each entry named after its
# first suite with the count of the others, every case of its suites run in
# one process, and a failure among them fails the entry.
set(WORK "${WORK}/grouped")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -D PROGRAM=${FIXTURE} -D OUTPUT=${WORK}/entries.cmake
                        -D LABELS=core -D WORKING_DIRECTORY=${WORK} -D SUITES_PER_ENTRY=4
                        -P "${CMAKE_CURRENT_LIST_DIR}/SuiteEntries.cmake"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "SuiteEntries.cmake failed on the fixture with four suites to an entry")
endif()
file(WRITE "${WORK}/CTestTestfile.cmake" "include(\"${WORK}/entries.cmake\")\n")
set(mode grouped)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=TESS_REQUIRE_DISPLAY "${CTEST}" --test-dir "${WORK}" -V
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT output MATCHES "out of 2\n")
  message(SEND_ERROR "grouped: expected 2 entries:\n${output}")
endif()
expect("${output}" "Passing\\+3" Failed 7)
expect("${output}" "Typed\\+1" Passed 6)

# Cases another entry runs (EXCLUDE): a suite whose every case is named has
# no entry, and the others leave the named cases out.
set(WORK "${WORK}/../excluded")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -D PROGRAM=${FIXTURE} -D OUTPUT=${WORK}/entries.cmake
                        -D LABELS=core -D WORKING_DIRECTORY=${WORK} -D EXCLUDE=Passing.One,SomeSkip.Skips
                        -P "${CMAKE_CURRENT_LIST_DIR}/SuiteEntries.cmake"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "SuiteEntries.cmake failed on the fixture with excluded cases")
endif()
file(WRITE "${WORK}/CTestTestfile.cmake" "include(\"${WORK}/entries.cmake\")\n")
set(mode excluded)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=TESS_REQUIRE_DISPLAY "${CTEST}" --test-dir "${WORK}" -V
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT output MATCHES "out of 5\n")
  message(SEND_ERROR "excluded: expected 5 entries:\n${output}")
endif()
if(output MATCHES "Start +[0-9]+: Passing\n")
  message(SEND_ERROR "excluded: the suite whose every case is excluded has an entry")
endif()
expect("${output}" SomeSkip Passed 1)
expect("${output}" AllSkip Skipped 2)
