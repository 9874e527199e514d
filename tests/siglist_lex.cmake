# End-to-end tests of siglist's options and its lexing mode, with the real C
# files beside the repository (skipped when absent) held against ctags.
vorn_e2e_test(siglist_lex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/siglist_lex_test.cpp
  PROGRAMS siglist
  LINK siglist_core
  DEFINITIONS
    SIGLIST_MAN_PAGE="${PROJECT_SOURCE_DIR}/man/siglist.1"
    SIGLIST_EXPECTED_VERSION="${PROJECT_VERSION}"
    SIGLIST_REALC_DIR="${PROJECT_SOURCE_DIR}/../shared/realc"
    SIGLIST_REALC_MORE_DIR="${PROJECT_SOURCE_DIR}/../shared/realc-more")
