# Run by ctest after the tests when the end-to-end suites run the Windows
# programs (CTestCustom.cmake in the build folder): the cases left out there
# as having no meaning on Windows, one line each with its reason, so that a
# pass that says "100% tests passed" still shows what it did not run.
#   cmake -DNOTES=DIR -P windows_skips.cmake
file(GLOB _notes "${NOTES}/*")
if(NOT _notes)
  return()
endif()
list(SORT _notes)
list(LENGTH _notes _count)
set(_lines "Left out on Windows, having no meaning there: ${_count}")
foreach(note ${_notes})
  file(STRINGS "${note}" _line LIMIT_COUNT 1)
  string(APPEND _lines "\n  ${_line}")
endforeach()
# Through a child's standard output: ctest shows what its post-test command
# prints there.
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_lines}")
