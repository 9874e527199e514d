# End-to-end tests of siglist's options and its lexing mode, with the real C
# files beside the repository (skipped when absent) held against ctags.
add_executable(siglist_lex_test ${CMAKE_CURRENT_LIST_DIR}/siglist_lex_test.cpp)
target_link_libraries(siglist_lex_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
target_compile_definitions(siglist_lex_test PRIVATE
  SIGLIST_PATH="$<TARGET_FILE:siglist>"
  SIGLIST_EXPECTED_VERSION="${PROJECT_VERSION}"
  SIGLIST_REALC_DIR="${PROJECT_SOURCE_DIR}/../shared/realc")
add_dependencies(siglist_lex_test siglist)
gtest_discover_tests(siglist_lex_test DISCOVERY_TIMEOUT 30)
