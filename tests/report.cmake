# The callers' screen, the report page and langtool show: unit tests of the
# screen model, and the end-to-end suite over the built langtool.
vorn_unit_test(screen_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/screen_test.cpp)

vorn_e2e_test(report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp
  PROGRAMS langtool
  DEFINITIONS REPORT_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")

# Not in the Windows build, whose end-to-end suites the Linux build runs.
if(NOT VORN_WINE_TESTS)
  # The page in a real browser: Debian's chromium, headless, driven by npm's
  # playwright-core (tests/browser, `npm ci` there). Skipped, with its reason,
  # when node, chromium or node_modules are missing; VORN_REQUIRE_PEERS=1 in
  # the environment turns the skip into a failure.
  find_program(VORN_NODE node)
  if(VORN_NODE)
    add_test(NAME ReportBrowser.ThePageInHeadlessChromium
             COMMAND ${VORN_NODE} ${CMAKE_CURRENT_LIST_DIR}/browser/report.mjs $<TARGET_FILE:langtool>
                     ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_LIST_DIR}/data ${PROJECT_BINARY_DIR})
  else()
    add_test(NAME ReportBrowser.ThePageInHeadlessChromium
             COMMAND sh -c "echo 'skipped: node is not installed'; [ \"$VORN_REQUIRE_PEERS\" != 1 ] || exit 1; exit 77")
  endif()
  set_tests_properties(ReportBrowser.ThePageInHeadlessChromium PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
vorn_unit_test(report_unit_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/report_test.cpp)
