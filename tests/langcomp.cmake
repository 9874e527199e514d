# The language compiler: unit tests of the table file writer and the source
# syntax, and the end-to-end suite that runs the built programs.
vorn_unit_test(langcomp_unit_test LINK langcomp_core SOURCES
  ${PROJECT_SOURCE_DIR}/langcomp/table_file_test.cpp
  ${PROJECT_SOURCE_DIR}/langcomp/source_test.cpp
  ${PROJECT_SOURCE_DIR}/langcomp/driver_test.cpp)

vorn_e2e_test(langcomp_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/langcomp_test.cpp
  PROGRAMS langcomp langcomp_w20000 langcomp_w19999
  DEFINITIONS
    LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
    "LANGCOMP_IDENTITY=\"${VORN_TEST_IDENTITY}\""
    LANGCOMP_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
