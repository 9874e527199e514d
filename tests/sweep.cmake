# Fault sweeps, end to end: both programs under a full disk, with files that
# cannot be made or read, and on bad input. The suite runs in every ctest; its
# tests carry the label "sweep" so that `ctest -L sweep` (or `-LE sweep`) can
# pick them out. The full-disk sweep starts its runs from a few threads.
add_executable(sweep_test ${CMAKE_CURRENT_LIST_DIR}/sweep_test.cpp)
target_link_libraries(sweep_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(sweep_test langcomp siglist)
string(REPLACE "\\" "\\\\" _sweep_test_identity "${LANGCOMP_IDENTITY}")
string(REPLACE "\"" "\\\"" _sweep_test_identity "${_sweep_test_identity}")
target_compile_definitions(sweep_test PRIVATE
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  SIGLIST_PATH="$<TARGET_FILE:siglist>"
  LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
  "LANGCOMP_IDENTITY=\"${_sweep_test_identity}\"")
gtest_discover_tests(sweep_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS sweep TIMEOUT 900)
