# Fault sweeps, end to end: both programs under a full disk, with files that
# cannot be made or read, and on bad input. The suite runs in every ctest; its
# tests carry the label "sweep" so that `ctest -L sweep` (or `-LE sweep`) can
# pick them out. The full-disk sweep starts its runs from a few threads.
vorn_e2e_test(sweep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sweep_test.cpp
  PROGRAMS langcomp siglist
  DEFINITIONS
    LANGCOMP_WORK_AREA_BYTES=${LANGCOMP_WORK_AREA_BYTES}
    "LANGCOMP_IDENTITY=\"${VORN_TEST_IDENTITY}\""
  PROPERTIES LABELS sweep TIMEOUT 900)
