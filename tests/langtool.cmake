# The companion tool: the layout check, the string encoder and the dump in
# process, the subcommands end to end, the round trip through the compiler,
# the man pages' install, and the replay of the fuzz corpus.
add_executable(langtool_test ${CMAKE_CURRENT_LIST_DIR}/langtool_test.cpp)
target_link_libraries(langtool_test PRIVATE langtool_core langcomp_core vorn vorn_support GTest::gtest_main
                                            vorn_test_warnings)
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

# The fuzz target: under clang with libFuzzer a fuzzer of its own; under any
# compiler a replay of the checked-in corpus, run by CTest.
set(_langtool_corpus ${CMAKE_CURRENT_LIST_DIR}/data/langtool/corpus)
add_executable(langtool_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/langtool_fuzz.cpp)
target_link_libraries(langtool_fuzz_replay PRIVATE langtool_core vorn vorn_test_warnings)
target_compile_definitions(langtool_fuzz_replay PRIVATE LANGTOOL_FUZZ_REPLAY)
add_test(NAME langtool_fuzz_replay COMMAND langtool_fuzz_replay ${_langtool_corpus})
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(langtool_fuzz ${CMAKE_CURRENT_LIST_DIR}/langtool_fuzz.cpp)
  target_link_libraries(langtool_fuzz PRIVATE langtool_core vorn vorn_test_warnings)
  target_compile_options(langtool_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(langtool_fuzz PRIVATE -fsanitize=fuzzer)
endif()
