# The Wine prefix of the end-to-end suites, made on first use, and a
# wineserver for it that outlives each program, so that a run of a Windows
# program costs tens of milliseconds rather than half a second; at the end
# of the pass the same script with -DSTOP=1 ends it.
#   cmake -DWINE=wine64 -DWINESERVER=wineserver -DPREFIX=DIR [-DSTOP=1] -P wine_server.cmake
#
# The server must not be one that a program under test starts: it would
# inherit that run's limits (a file-size limit makes it crash).
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINELOADER} "${WINE}")
# No Mono or Gecko to offer: the programs are console programs.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
# Every child gets files, not ctest's pipes: a server that held one open
# would keep this test running for as long as the server lives.
set(log "${PREFIX}.log")
macro(wine_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
endmacro()

if(STOP)
  wine_step("${WINESERVER}" -k)
  return()
endif()
if(NOT EXISTS "${PREFIX}/system.reg")
  wine_step("${WINE}" wineboot --init)
  if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
    file(READ "${log}" said)
    message(FATAL_ERROR "the Wine prefix ${PREFIX} could not be made (${status}):\n${said}")
  endif()
  # wineboot's server ends 3 seconds after its last client.
  wine_step("${WINESERVER}" -w)
endif()
# Status 2: a persistent server runs already (a pass that was stopped before
# its end left it), which serves as well.
wine_step("${WINESERVER}" -p)
if(NOT status EQUAL 0 AND NOT status EQUAL 2)
  file(READ "${log}" said)
  message(FATAL_ERROR "no wineserver for ${PREFIX} (${status}):\n${said}")
endif()
