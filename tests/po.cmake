# The PO bridge of the companion tool: unit tests of the code page
# conversion, the numbered line reader and the libgettextpo edge, and the
# end-to-end suite with gettext's own programs as peers.
add_executable(po_unit_test ${PROJECT_SOURCE_DIR}/langtool/po_test.cpp)
target_link_libraries(po_unit_test PRIVATE langtool_core vorn vorn_support GTest::gtest_main vorn_test_warnings)
gtest_discover_tests(po_unit_test DISCOVERY_TIMEOUT 30)

add_executable(po_test ${CMAKE_CURRENT_LIST_DIR}/po_test.cpp)
target_link_libraries(po_test PRIVATE langtool_core vorn vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(po_test langtool langcomp)
target_compile_definitions(po_test PRIVATE
  LANGTOOL_PATH="$<TARGET_FILE:langtool>"
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  LANGTOOL_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
gtest_discover_tests(po_test DISCOVERY_TIMEOUT 30)
