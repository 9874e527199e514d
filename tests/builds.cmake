# The two builds compared: the bundled example worked through with this
# build's programs and with those of VORN_WINDOWS_PROGRAMS (the Windows cross
# build, through Wine), byte for byte, step by step. Without the setting the
# suite skips, naming it.
set(_builds_definitions BUILDS_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
foreach(program langcomp siglist langtool)
  string(TOUPPER ${program} upper)
  set(other "")
  if(VORN_WINDOWS_PROGRAMS)
    vorn_e2e_program_path(${program} other FALSE)
  endif()
  list(APPEND _builds_definitions "THIS_${upper}_PATH=\"$<TARGET_FILE:${program}>\"" "OTHER_${upper}_PATH=\"${other}\"")
endforeach()
vorn_e2e_test(builds_match_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/builds_match_test.cpp
  DEPENDS langcomp siglist langtool
  DEFINITIONS ${_builds_definitions}
  PROPERTIES ${VORN_E2E_PROPERTIES} TIMEOUT 300)
