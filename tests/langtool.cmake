# The companion tool: unit tests of the layout check and the dump beside its
# sources, and the end-to-end suite: the subcommands, the round trip through
# the compiler and the man pages' install.
vorn_unit_test(langtool_unit_test LINK langtool_core SOURCES
  ${PROJECT_SOURCE_DIR}/langtool/table_image_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/dump_test.cpp)

add_executable(langtool_test ${CMAKE_CURRENT_LIST_DIR}/langtool_test.cpp)
target_link_libraries(langtool_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(langtool_test langtool langcomp siglist man_pages)
target_compile_definitions(langtool_test PRIVATE
  LANGTOOL_PATH="$<TARGET_FILE:langtool>"
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  LANGTOOL_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
  LANGTOOL_MAN_DIR="${PROJECT_SOURCE_DIR}/man"
  LANGTOOL_BUILD_DIR="${PROJECT_BINARY_DIR}"
  LANGTOOL_CMAKE="${CMAKE_COMMAND}"
  LANGTOOL_GZIP="${VORN_GZIP}")
gtest_discover_tests(langtool_test DISCOVERY_TIMEOUT 30)
