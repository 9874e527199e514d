# langtool check: unit tests of its directive reading and of the line reader
# it shares with compare, and the end-to-end suite that runs the built
# programs, the compiler included, on the same sources.
vorn_unit_test(check_unit_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/check_test.cpp
  DEFINITIONS CHECK_UNIT_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")

vorn_e2e_test(check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_test.cpp
  PROGRAMS langtool langcomp langcomp_w20000
  DEPENDS man_pages_5
  DEFINITIONS
    LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
    CHECK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
    CHECK_MAN_DIR="${PROJECT_SOURCE_DIR}/man"
    CHECK_BUILD_DIR="${PROJECT_BINARY_DIR}"
    CHECK_CMAKE="${CMAKE_COMMAND}"
    CHECK_GZIP="${VORN_GZIP}")
