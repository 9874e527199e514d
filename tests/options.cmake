# The options of langcomp and langtool, end to end: exact texts, statuses,
# and that they touch no file; words that are not options keep their meaning.
vorn_e2e_test(options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
  PROGRAMS langcomp langcomp_w20000 langcomp_w19999 langtool
  DEFINITIONS
    LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
    "LANGCOMP_IDENTITY=\"${VORN_TEST_IDENTITY}\""
    VORN_VERSION="${PROJECT_VERSION}"
    VORN_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
