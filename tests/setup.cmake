# The set-up script, end to end over stub programs on a PATH of its own: what
# it reports missing, what it asks apt-get for, and where it stops instead.
vorn_e2e_test(setup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_test.cpp
  DEFINITIONS SETUP_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/setup.sh")
