# The shape of the code: module includes form a tree, and the companion tool
# links no part of the compiler but its source syntax and table format.
# It reads this build's binary, whichever programs the other suites run.
vorn_e2e_test(structure_test OWN_PROGRAMS SOURCES ${CMAKE_CURRENT_LIST_DIR}/structure_test.cpp
  PROGRAMS langtool
  DEFINITIONS VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
