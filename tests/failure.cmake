# Failures that must never pass for success: read errors, a standard output
# that cannot be written, closed standard descriptors, names that are not
# files, a source that cannot be rewound, two compiles of one language at
# once, long names. End to end on the built programs, and in process through
# the platform seam.
vorn_e2e_test(failure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/failure_test.cpp
  PROGRAMS langcomp siglist langtool)

vorn_unit_test(failure_unit_test LINK langtool_core langcomp_core siglist_core SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/failure_unit_test.cpp)
