# Unit tests of the lister's modules that a run of the program cannot reach.
vorn_unit_test(siglist_command_test LINK siglist_core SOURCES ${PROJECT_SOURCE_DIR}/siglist/command_test.cpp)
vorn_unit_test(siglist_lex_unit_test LINK siglist_core SOURCES ${PROJECT_SOURCE_DIR}/siglist/lex_test.cpp)
