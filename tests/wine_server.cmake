# The Wine prefix of the end-to-end suites, made on first use, and a
# wineserver for it that outlives each program, so that a run of a Windows
# program costs tens of milliseconds rather than half a second. The server
# ends by itself 30 seconds after its last client.
#   cmake -DWINE=wine64 -DWINESERVER=wineserver -DPREFIX=DIR -P wine_server.cmake
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINELOADER} "${WINE}")
# No Mono or Gecko to offer: the programs are console programs.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
if(NOT EXISTS "${PREFIX}/system.reg")
  execute_process(COMMAND "${WINE}" wineboot --init RESULT_VARIABLE made OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT made EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
    message(FATAL_ERROR "the Wine prefix ${PREFIX} could not be made (${made}):\n${said}")
  endif()
endif()
# A server that runs already (the one wineboot left, which ends 3 seconds
# after its last client) refuses a second: wait for it to end, then start.
execute_process(COMMAND "${WINESERVER}" -p30 RESULT_VARIABLE started)
if(NOT started EQUAL 0)
  execute_process(COMMAND "${WINESERVER}" -w)
  execute_process(COMMAND "${WINESERVER}" -p30 RESULT_VARIABLE started)
endif()
if(NOT started EQUAL 0)
  message(FATAL_ERROR "no wineserver for ${PREFIX} (${started})")
endif()
