# The companion tool: unit tests of the layout check and the dump beside its
# sources, and the end-to-end suite: the subcommands, the round trip through
# the compiler and the man pages' install.
vorn_unit_test(langtool_unit_test LINK langtool_core SOURCES
  ${PROJECT_SOURCE_DIR}/langtool/table_image_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/dump_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/diag_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/source_decoded_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/source_reader_test.cpp
  ${PROJECT_SOURCE_DIR}/langtool/charset_test.cpp)
# The Windows build's code-page tables held to iconv's answers, where iconv is.
if(NOT WIN32)
  vorn_unit_test(charset_table_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/charset_table_test.cpp)
endif()

vorn_e2e_test(langtool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/langtool_test.cpp
  PROGRAMS langtool langcomp
  DEPENDS siglist man_pages
  DEFINITIONS
    LANGTOOL_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
    LANGTOOL_MAN_DIR="${PROJECT_SOURCE_DIR}/man"
    LANGTOOL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    LANGTOOL_CMAKE="${CMAKE_COMMAND}"
    LANGTOOL_GZIP="${VORN_GZIP}")
