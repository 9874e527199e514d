# Wine for the tests that run Windows programs: in the cross build (its unit
# tests, cmake/windows.cmake) and in a Linux build whose end-to-end suites run
# the Windows programs (tests/windows.cmake).

# A Wine prefix of the build's own, made at configure time when it is
# missing: wineboot takes some seconds, and a prefix that the first tests
# made on their own would race. Without the Mono and Gecko installers, which
# a console program never needs and which would try to open a window.
function(vorn_wine_prefix prefix wine wineserver)
  if(EXISTS ${prefix}/system.reg)
    return()
  endif()
  message(STATUS "Making the Wine prefix ${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} WINEDEBUG=-all
                          "WINEDLLOVERRIDES=mscoree,mshtml=" ${wine} wineboot --init
                  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} ${wineserver} -w
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT EXISTS ${prefix}/system.reg)
    message(FATAL_ERROR "wineboot could not make the Wine prefix ${prefix} (${result}):\n${output}")
  endif()
endfunction()

# The ctest fixture `vorn_wine`: the test START starts one wineserver for the
# prefix before every test that names the fixture (FIXTURES_REQUIRED
# vorn_wine), and STOP ends it after them (cmake/wine-server.sh), so that each
# Wine start costs a fraction of a second instead of several.
function(vorn_wine_server_fixture start stop wine wineserver prefix)
  set(server sh ${PROJECT_SOURCE_DIR}/cmake/wine-server.sh ${wine} ${wineserver} ${prefix})
  add_test(NAME ${start} COMMAND ${server} start)
  add_test(NAME ${stop} COMMAND ${server} stop)
  set_tests_properties(${start} PROPERTIES FIXTURES_SETUP vorn_wine TIMEOUT 60)
  set_tests_properties(${stop} PROPERTIES FIXTURES_CLEANUP vorn_wine TIMEOUT 60)
endfunction()
