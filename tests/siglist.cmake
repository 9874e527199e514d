# End-to-end tests of the prototype lister: they run the built program.
vorn_e2e_test(siglist_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/siglist_test.cpp
  PROGRAMS siglist
  DEFINITIONS SIGLIST_DEMO_PATH="${PROJECT_SOURCE_DIR}/examples/demo.c")
