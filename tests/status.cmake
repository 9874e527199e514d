# One status contract: each program's --help and man page name exactly the
# exit statuses of its code, and langtool's commands keep to theirs, stream
# by stream, end to end.
vorn_e2e_test(status_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_test.cpp
  PROGRAMS langtool langcomp siglist
  DEFINITIONS STATUS_MAN_DIR="${PROJECT_SOURCE_DIR}/man")
if(TARGET status_test)  # the Windows build makes no end-to-end suites
  target_include_directories(status_test PRIVATE ${PROJECT_SOURCE_DIR}/langtool ${PROJECT_SOURCE_DIR}/langcomp
                                                 ${PROJECT_SOURCE_DIR}/siglist)
endif()
