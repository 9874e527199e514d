# The README's Translating steps, run as written: every shell block of the
# section, in a scratch directory laid out as a fresh clone after the
# README's first command (the examples, and the build folder).
vorn_e2e_test(readme_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/readme_test.cpp
  DEPENDS langtool langcomp siglist
  DEFINITIONS README_PATH="${PROJECT_SOURCE_DIR}/README.md"
              README_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
              README_BUILD_DIR="${PROJECT_BINARY_DIR}")
