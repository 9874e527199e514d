# langtool check: unit tests of its directive reading and of the line reader
# it shares with compare, and the end-to-end suite that runs the built
# programs, the compiler included, on the same sources.
add_executable(check_unit_test ${PROJECT_SOURCE_DIR}/langtool/check_test.cpp)
target_link_libraries(check_unit_test PRIVATE langtool_core vorn vorn_support GTest::gtest_main vorn_test_warnings)
target_compile_definitions(check_unit_test PRIVATE CHECK_UNIT_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
gtest_discover_tests(check_unit_test DISCOVERY_TIMEOUT 30)

add_executable(check_test ${CMAKE_CURRENT_LIST_DIR}/check_test.cpp)
target_link_libraries(check_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(check_test langtool langcomp langcomp_w20000 man_pages_5)
target_compile_definitions(check_test PRIVATE
  LANGTOOL_PATH="$<TARGET_FILE:langtool>"
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  LANGCOMP_W20000_PATH="$<TARGET_FILE:langcomp_w20000>"
  LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
  CHECK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  CHECK_MAN_DIR="${PROJECT_SOURCE_DIR}/man"
  CHECK_BUILD_DIR="${PROJECT_BINARY_DIR}"
  CHECK_CMAKE="${CMAKE_COMMAND}"
  CHECK_GZIP="${VORN_GZIP}")
gtest_discover_tests(check_test DISCOVERY_TIMEOUT 30)
