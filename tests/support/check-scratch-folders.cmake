# Runs the scratch-folder fixture with its own temporary folder and checks
# the run left nothing in it.
#   cmake -D FIXTURE=<program> -D WORK=<scratch dir> -P check-scratch-folders.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{TMPDIR} "${WORK}")
unset(ENV{TESS_TEST_RUN_FOLDER})
execute_process(COMMAND "${FIXTURE}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fixture failed (${result}):\n${output}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true "${WORK}/*")
if(left)
  message(FATAL_ERROR "left behind: ${left}")
endif()
message(STATUS "nothing left behind")
