# Writes the CTest entries of one GoogleTest program: one entry per test
# suite, running `<program> --gtest_filter=<Suite>.*` in one process. Run
# after each link (cmake -P, see tests/CMakeLists.txt):
#
#   -D PROGRAM=<test program>  -D OUTPUT=<file to write>
#   -D LABELS=<labels, comma-separated>  -D WORKING_DIRECTORY=<dir>
#   [-D SUITES_PER_ENTRY=<n>]  (default 1)
#   [-D EXCLUDE=<Suite.Case,...>]  cases run by entries of their own elsewhere
#
# A process per suite instead of per case: start-up and exit (above all
# under the sanitizers) cost far more than most of our cases take to run.
# With SUITES_PER_ENTRY above 1 (the sanitizer tree, where a start and the
# leak check at exit cost a second or two of CPU), consecutive suites share
# one entry and process, named after the first with the count of the others
# ("AIGroupTest+3"), so `ctest -R AIGroupTest` still finds it.
#
# EXCLUDE names cases that another entry runs (the runs in a real X
# display): the suite's entry leaves them out, and a suite whose every case
# is named has no entry.
#
# Typed suites (Suite/0, Suite/1, ... or Suite/<type name>) and the
# instantiations of value-parameterised ones (Prefix/Suite) make one entry
# named after the suite as written in the source, whose filter names each
# of the program's suites behind it.
#
# The program (tests/support/TestMain.cpp) exits with 77 when every case it
# ran skipped and none failed: CTest then reports the entry as skipped,
# while a suite where some cases ran and others skipped passes, and a
# failure beside a skip is still a failure (matching "[  SKIPPED ]" in the
# output, as per-case entries did, would hide it).

cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM OUTPUT LABELS WORKING_DIRECTORY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SuiteEntries.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${PROGRAM} failed (${result}):\n${listing}${errors}")
endif()

# Suite lines start in the first column and end in '.', with an optional
# "  # TypeParam = ..." comment; case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(excluded_cases)
if(DEFINED EXCLUDE)
  string(REPLACE "," ";" excluded_cases "${EXCLUDE}")
endif()
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ #][^ ]*)" AND DEFINED key)
    # A case of the suite above: counted, and whether another entry runs it.
    math(EXPR cases_${key} "${cases_${key}} + 1")
    if("${full}.${CMAKE_MATCH_1}" IN_LIST excluded_cases)
      math(EXPR excluded_${key} "${excluded_${key}} + 1")
    endif()
  elseif(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(full "${CMAKE_MATCH_1}")
    set(base "${full}")
    if(line MATCHES "# TypeParam = ")
      # Suite/<index or type name>, or Prefix/Suite/<...> for a typed,
      # parameterised suite.
      string(REGEX REPLACE "/[^/]*$" "" base "${base}")
    endif()
    # Prefix/Suite: an instantiation of a value-parameterised suite.
    string(REGEX REPLACE "^.*/" "" base "${base}")
    string(MAKE_C_IDENTIFIER "${base}" key)
    if(NOT DEFINED filter_${key})
      list(APPEND suites "${base}")
      set(filter_${key} "${full}.*")
      set(cases_${key} 0)
      set(excluded_${key} 0)
    else()
      string(APPEND filter_${key} ":${full}.*")
    endif()
  elseif(NOT line MATCHES "^ " AND NOT line STREQUAL "")
    message(FATAL_ERROR "${PROGRAM}: unexpected line in its list of cases: '${line}'")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} lists no test suites")
endif()

string(REPLACE "," ";" labels "${LABELS}")
if(NOT DEFINED SUITES_PER_ENTRY OR SUITES_PER_ENTRY LESS 1)
  set(SUITES_PER_ENTRY 1)
endif()
# Entries of up to SUITES_PER_ENTRY suites; a disabled suite is an entry of
# its own, so that it stays reported as disabled.
set(entries)
set(open_entry "")
set(open_count 0)
set(negative "")
if(excluded_cases)
  string(REPLACE ";" ":" negative "${excluded_cases}")
  set(negative "-${negative}")
endif()
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  if(cases_${key} GREATER 0 AND excluded_${key} EQUAL cases_${key})
    continue()
  endif()
  if(suite MATCHES "^DISABLED_")
    list(APPEND entries "${suite}")
    set(entry_filter_${key} "${filter_${key}}")
    set(entry_disabled_${key} TRUE)
    continue()
  endif()
  if(open_count EQUAL 0)
    set(open_entry "${suite}")
    string(MAKE_C_IDENTIFIER "${open_entry}" open_key)
    set(entry_filter_${open_key} "${filter_${key}}")
    list(APPEND entries "${suite}")
  else()
    string(APPEND entry_filter_${open_key} ":${filter_${key}}")
  endif()
  math(EXPR open_count "${open_count} + 1")
  set(entry_others_${open_key} ${open_count})
  if(open_count EQUAL SUITES_PER_ENTRY)
    set(open_count 0)
  endif()
endforeach()
set(content "# Written by tests/support/SuiteEntries.cmake from `${PROGRAM} --gtest_list_tests`.\n")
foreach(first IN LISTS entries)
  string(MAKE_C_IDENTIFIER "${first}" key)
  set(name "${first}")
  if(DEFINED entry_others_${key} AND entry_others_${key} GREATER 1)
    math(EXPR others "${entry_others_${key}} - 1")
    set(name "${first}+${others}")
  endif()
  string(APPEND content
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${entry_filter_${key}}${negative}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] SKIP_RETURN_CODE 77\n"
    "  LABELS [==[${labels}]==]\n"
    "  ENVIRONMENT [==[SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy]==])\n")
  if(entry_disabled_${key})
    string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
# Written whole, then renamed: CTest never reads half a file.
file(WRITE "${OUTPUT}.new" "${content}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
