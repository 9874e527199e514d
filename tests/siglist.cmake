# End-to-end tests of the prototype lister: they run the built program.
add_executable(siglist_test ${CMAKE_CURRENT_SOURCE_DIR}/siglist_test.cpp)
target_link_libraries(siglist_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
target_compile_definitions(siglist_test PRIVATE
  SIGLIST_PATH="$<TARGET_FILE:siglist>"
  SIGLIST_DEMO_PATH="${PROJECT_SOURCE_DIR}/examples/demo.c")
add_dependencies(siglist_test siglist)
gtest_discover_tests(siglist_test DISCOVERY_TIMEOUT 30)
