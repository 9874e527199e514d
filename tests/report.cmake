# The callers' screen, the report page and langtool show: unit tests of the
# screen model, and the end-to-end suite over the built langtool.
vorn_unit_test(screen_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/screen_test.cpp)

vorn_e2e_test(report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp
  PROGRAMS langtool
  DEFINITIONS REPORT_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
