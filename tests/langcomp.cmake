# The language compiler: unit tests of the table file writer and the pass,
# and the end-to-end suite that runs the built programs.
vorn_unit_test(langcomp_unit_test LINK langcomp_core SOURCES
  ${PROJECT_SOURCE_DIR}/langcomp/table_file_test.cpp
  ${PROJECT_SOURCE_DIR}/langcomp/source_test.cpp
  ${PROJECT_SOURCE_DIR}/langcomp/driver_test.cpp)

add_executable(langcomp_test ${CMAKE_CURRENT_LIST_DIR}/langcomp_test.cpp)
target_link_libraries(langcomp_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(langcomp_test langcomp langcomp_w20000 langcomp_w19999)
string(REPLACE "\\" "\\\\" _langcomp_test_identity "${LANGCOMP_IDENTITY}")
string(REPLACE "\"" "\\\"" _langcomp_test_identity "${_langcomp_test_identity}")
target_compile_definitions(langcomp_test PRIVATE
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  LANGCOMP_W20000_PATH="$<TARGET_FILE:langcomp_w20000>"
  LANGCOMP_W19999_PATH="$<TARGET_FILE:langcomp_w19999>"
  LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
  "LANGCOMP_IDENTITY=\"${_langcomp_test_identity}\""
  LANGCOMP_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
gtest_discover_tests(langcomp_test DISCOVERY_TIMEOUT 30)
