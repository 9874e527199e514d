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

# The fuzz target of the table file readers. Normally a plain program that
# replays the checked-in corpus once, run by CTest. With VORN_FUZZ=ON under
# clang it is a libFuzzer binary, and the code it exercises is compiled into
# it a second time with coverage instrumentation and the sanitizers, so the
# program and test targets of the tree stay as they are.
set(_langtool_corpus ${CMAKE_CURRENT_LIST_DIR}/data/langtool/corpus)
if(VORN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(GLOB _langtool_fuzz_lib CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/*.cpp)
  list(FILTER _langtool_fuzz_lib EXCLUDE REGEX "_test\\.cpp$")
  set(_langtool_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/langtool_fuzz.cpp ${_langtool_fuzz_lib})
  foreach(core langtool_core langcomp_core)
    get_target_property(_sources ${core} SOURCES)
    get_target_property(_dir ${core} SOURCE_DIR)
    foreach(source ${_sources})
      list(APPEND _langtool_fuzz_sources ${_dir}/${source})
    endforeach()
  endforeach()
  add_executable(langtool_fuzz ${_langtool_fuzz_sources})
  set_target_properties(langtool_fuzz PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
  target_include_directories(langtool_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/langcomp
                                                   ${PROJECT_SOURCE_DIR}/langtool)
  get_target_property(_langcomp_defs langcomp_core COMPILE_DEFINITIONS)
  target_compile_definitions(langtool_fuzz PRIVATE ${_langcomp_defs})
  set(_langtool_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_compile_options(langtool_fuzz PRIVATE ${_langtool_fuzz_flags})
  target_link_options(langtool_fuzz PRIVATE ${_langtool_fuzz_flags})
  add_test(NAME langtool_fuzz_replay COMMAND langtool_fuzz -runs=0 ${_langtool_corpus})
else()
  add_executable(langtool_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/langtool_fuzz.cpp)
  target_link_libraries(langtool_fuzz_replay PRIVATE langtool_core vorn vorn_test_warnings)
  target_compile_definitions(langtool_fuzz_replay PRIVATE LANGTOOL_FUZZ_REPLAY)
  add_test(NAME langtool_fuzz_replay COMMAND langtool_fuzz_replay ${_langtool_corpus})
endif()
