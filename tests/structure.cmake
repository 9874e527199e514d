# The shape of the code: module includes form a tree, and the companion tool
# links no part of the compiler but its source syntax and table format.
add_executable(structure_test ${CMAKE_CURRENT_LIST_DIR}/structure_test.cpp)
target_link_libraries(structure_test PRIVATE GTest::gtest_main vorn_test_warnings)
add_dependencies(structure_test langtool)
target_compile_definitions(structure_test PRIVATE
  VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LANGTOOL_PATH="$<TARGET_FILE:langtool>")
gtest_discover_tests(structure_test DISCOVERY_TIMEOUT 30)
