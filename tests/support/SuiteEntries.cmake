# Writes the CTest entries of one GoogleTest program: one entry per test
# suite, running `<program> --gtest_filter=<Suite>.*` in one process. Run
# after each link (cmake -P, see tests/CMakeLists.txt):
#
#   -D PROGRAM=<test program>  -D OUTPUT=<file to write>
#   -D LABELS=<labels, comma-separated>  -D WORKING_DIRECTORY=<dir>
#
# A process per suite instead of per case: start-up and exit (above all
# under the sanitizers) cost far more than most of our cases take to run.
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
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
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
set(content "# Written by tests/support/SuiteEntries.cmake from `${PROGRAM} --gtest_list_tests`.\n")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  string(APPEND content
    "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter_${key}}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] SKIP_RETURN_CODE 77\n"
    "  LABELS [==[${labels}]==]\n"
    "  ENVIRONMENT [==[SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy]==])\n")
  if(suite MATCHES "^DISABLED_")
    string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
# Written whole, then renamed: CTest never reads half a file.
file(WRITE "${OUTPUT}.new" "${content}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
