# The end-to-end suites on the programs of another build of this tree.
#
#   cmake -S . -B build -DVORN_WINDOWS_PROGRAMS=$PWD/build-win
#
# VORN_WINDOWS_PROGRAMS names the build folder of the Windows cross build
# (cmake/mingw-w64-x86_64.cmake). Each suite's NAME_PATH is then that build's
# NAME.exe, and the test support starts it through Wine, in the prefix
# VORN_WINDOWS_WINEPREFIX (the folder wineprefix in this build unless set,
# made at configure time), with one wineserver for the whole pass: the
# fixture the cross build's tests use too (cmake/wine-server.sh). Paths are
# not translated: Wine's drive Z: is the root of the Linux tree, so a
# working directory /tmp/x is Z:\tmp\x, and an absolute /tmp/x/NAME given
# as an argument names the same file.
#
# A folder that holds a Linux build (its siglist/siglist without .exe) works
# too: its programs run as they are, which tests these paths without Wine.
#
# Suites that are about this Linux build itself keep its own programs: the
# Debian package, the set-up script, the README's shell steps and the shape
# of the code (structure_test reads the Linux binary's symbols).
set(VORN_WINDOWS_PROGRAMS "" CACHE PATH
    "Build folder of the Windows cross build whose programs the end-to-end suites run (through Wine)")
set(VORN_WINDOWS_WINEPREFIX "" CACHE PATH
    "Wine prefix for the Windows programs (default: wineprefix in this build folder)")

set(VORN_E2E_WINDOWS 0)
set(VORN_E2E_PROPERTIES "")
set(_vorn_wine "")
set(_vorn_wineprefix "")
set(_vorn_program_suffix "")
if(VORN_WINDOWS_PROGRAMS)
  if(NOT IS_ABSOLUTE "${VORN_WINDOWS_PROGRAMS}")
    get_filename_component(VORN_WINDOWS_PROGRAMS "${VORN_WINDOWS_PROGRAMS}" ABSOLUTE BASE_DIR "${PROJECT_BINARY_DIR}")
  endif()
  if(EXISTS "${VORN_WINDOWS_PROGRAMS}/siglist/siglist" AND NOT EXISTS "${VORN_WINDOWS_PROGRAMS}/siglist/siglist.exe")
    message(STATUS "End-to-end suites: the Linux programs of ${VORN_WINDOWS_PROGRAMS}")
  else()
    set(VORN_E2E_WINDOWS 1)
    set(_vorn_program_suffix ".exe")
    # wine64 itself rather than Debian's wrapper script, which only picks it.
    find_program(VORN_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
    find_program(VORN_WINE NAMES wine64 wine)
    find_program(VORN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
    find_program(VORN_WINESERVER NAMES wineserver)
    if(NOT VORN_WINE OR NOT VORN_WINESERVER)
      message(FATAL_ERROR "VORN_WINDOWS_PROGRAMS names Windows programs, but Wine is not installed "
                          "(apt-get install wine wine64)")
    endif()
    set(_vorn_wine "${VORN_WINE}")
    set(_vorn_wineprefix "${VORN_WINDOWS_WINEPREFIX}")
    if(NOT _vorn_wineprefix)
      set(_vorn_wineprefix "${PROJECT_BINARY_DIR}/wineprefix")
    endif()
    message(STATUS "End-to-end suites: the Windows programs of ${VORN_WINDOWS_PROGRAMS}, through ${_vorn_wine} "
                   "in the prefix ${_vorn_wineprefix}")
    # The prefix made once, and one wineserver for the whole pass, started
    # before the first suite and ended after the last (cmake/wine.cmake).
    include(${PROJECT_SOURCE_DIR}/cmake/wine.cmake)
    vorn_wine_prefix(${_vorn_wineprefix} ${_vorn_wine} ${VORN_WINESERVER})
    vorn_wine_server_fixture(WindowsPrograms.WineServerStarts WindowsPrograms.WineServerEnds ${_vorn_wine}
                             ${VORN_WINESERVER} ${_vorn_wineprefix})
    set(VORN_E2E_PROPERTIES FIXTURES_REQUIRED vorn_wine)
  endif()
endif()
# Each case left out on Windows is noted under Testing/windows-skips, and
# ctest ends its run with the list (CTestCustom.cmake).
set(VORN_WINDOWS_SKIP_NOTES ${PROJECT_BINARY_DIR}/Testing/windows-skips)
target_compile_definitions(vorn_support PUBLIC VORN_E2E_WINDOWS=${VORN_E2E_WINDOWS}
                                        PRIVATE VORN_WINE="${_vorn_wine}" VORN_WINEPREFIX="${_vorn_wineprefix}"
                                                VORN_WINDOWS_SKIP_NOTES="${VORN_WINDOWS_SKIP_NOTES}")
if(VORN_E2E_WINDOWS)
  file(APPEND ${PROJECT_BINARY_DIR}/CTestCustom.cmake
       "list(APPEND CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E rm -rf \\\"${VORN_WINDOWS_SKIP_NOTES}\\\"\")\n"
       "list(APPEND CTEST_CUSTOM_POST_TEST \"\\\"${CMAKE_COMMAND}\\\" \\\"-DNOTES=${VORN_WINDOWS_SKIP_NOTES}\\\" -P "
       "\\\"${CMAKE_CURRENT_LIST_DIR}/windows_skips.cmake\\\"\")\n")
endif()

# The path an end-to-end suite runs `program` (a target of this tree) from,
# into `out`: the same program in VORN_WINDOWS_PROGRAMS, or this build's
# when there is none or `own` is true.
function(vorn_e2e_program_path program out own)
  if(NOT VORN_WINDOWS_PROGRAMS OR own)
    set(${out} "$<TARGET_FILE:${program}>" PARENT_SCOPE)
    return()
  endif()
  get_target_property(dir ${program} BINARY_DIR)
  file(RELATIVE_PATH relative "${PROJECT_BINARY_DIR}" "${dir}")
  set(${out} "${VORN_WINDOWS_PROGRAMS}/${relative}/${program}${_vorn_program_suffix}" PARENT_SCOPE)
endfunction()
