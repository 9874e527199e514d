# Run by ctest after the tests (CTestCustom.cmake in the build folder): one
# line naming each peer that a test skipped for, and the package bringing it,
# so that "100% tests passed" never hides tests that did not run.
#   cmake -DNOTES=DIR -P peer_summary.cmake
file(GLOB _notes "${NOTES}/*")
if(NOT _notes)
  return()
endif()
list(SORT _notes)
set(_missing "")
foreach(note ${_notes})
  file(STRINGS "${note}" _line LIMIT_COUNT 1)
  list(APPEND _missing "${_line}")
endforeach()
list(JOIN _missing ", " _missing)
if(DEFINED ENV{VORN_REQUIRE_PEERS} AND NOT "$ENV{VORN_REQUIRE_PEERS}" STREQUAL "" AND NOT "$ENV{VORN_REQUIRE_PEERS}" STREQUAL "0")
  set(_line "Tests FAILED for want of: ${_missing}")
else()
  set(_line "Tests SKIPPED for want of: ${_missing}")
  if(_missing MATCHES "\\(package ")
    string(APPEND _line "; scripts/setup.sh --tests installs the packages")
  endif()
endif()
# Through a child's standard output: ctest shows what its post-test command
# prints there, and message() would go to standard error.
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_line}")
