# The options of langcomp and langtool, end to end: exact texts, statuses,
# and that they touch no file; words that are not options keep their meaning.
add_executable(options_test ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp)
target_link_libraries(options_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(options_test langcomp langcomp_w20000 langcomp_w19999 langtool)
string(REPLACE "\\" "\\\\" _options_test_identity "${LANGCOMP_IDENTITY}")
string(REPLACE "\"" "\\\"" _options_test_identity "${_options_test_identity}")
target_compile_definitions(options_test PRIVATE
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  LANGCOMP_W20000_PATH="$<TARGET_FILE:langcomp_w20000>"
  LANGCOMP_W19999_PATH="$<TARGET_FILE:langcomp_w19999>"
  LANGTOOL_PATH="$<TARGET_FILE:langtool>"
  LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
  "LANGCOMP_IDENTITY=\"${_options_test_identity}\""
  VORN_VERSION="${PROJECT_VERSION}"
  VORN_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
gtest_discover_tests(options_test DISCOVERY_TIMEOUT 30)
