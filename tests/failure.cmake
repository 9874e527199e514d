# Failures that must never pass for success: read errors, a standard output
# that cannot be written, closed standard descriptors, names that are not
# files, a source that cannot be rewound, two compiles of one language at
# once, long names. End to end on the built programs, and in process through
# the platform seam.
add_executable(failure_test ${CMAKE_CURRENT_LIST_DIR}/failure_test.cpp)
target_link_libraries(failure_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(failure_test langcomp siglist langtool)
target_compile_definitions(failure_test PRIVATE
  LANGCOMP_PATH="$<TARGET_FILE:langcomp>"
  SIGLIST_PATH="$<TARGET_FILE:siglist>"
  LANGTOOL_PATH="$<TARGET_FILE:langtool>")
gtest_discover_tests(failure_test DISCOVERY_TIMEOUT 30)

add_executable(failure_unit_test ${CMAKE_CURRENT_LIST_DIR}/failure_unit_test.cpp)
target_link_libraries(failure_unit_test PRIVATE langtool_core langcomp_core siglist_core vorn vorn_support
                                                GTest::gtest_main vorn_test_warnings)
gtest_discover_tests(failure_unit_test DISCOVERY_TIMEOUT 30)
