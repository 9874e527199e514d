# The Windows cross build (CMAKE_CROSSCOMPILING and WIN32), included by the
# top-level CMakeLists.txt before the targets: its folder of Windows
# libraries, its hardening flags, and Wine to run the tests with.

# --- Windows libraries ----------------------------------------------------------
# Debian ships GoogleTest and libgettextpo for Linux only, so the cross build
# makes its own from Debian's sources and installs them under one prefix, which
# find_package, find_path and find_library search like a system root. The
# folder belongs to the build, so a fresh build folder starts clean; CI or a
# user with several Windows builds may name one folder for all of them.
set(VORN_WIN_DEPS ${PROJECT_BINARY_DIR}/deps CACHE PATH
    "The Windows libraries of the cross build (GoogleTest, libgettextpo): built there when missing")
list(APPEND CMAKE_FIND_ROOT_PATH ${VORN_WIN_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${VORN_WIN_DEPS})

# A library is built at configure time, by its script under scripts/, when
# its PROBE file is missing from the prefix: find_package and find_library
# need it then, and the user types nothing beyond the toolchain file. The
# scripts also run alone (scripts/NAME.sh PREFIX), so CI can make one prefix
# for several builds; scripts/win-gtest.sh says the layout they share. An
# OPTIONAL library that cannot be built is left out with a message, as a
# missing library is on Linux.
function(vorn_win_dependency what probe script)
  cmake_parse_arguments(PARSE_ARGV 3 arg "OPTIONAL" "" "")
  if(EXISTS ${VORN_WIN_DEPS}/${probe})
    return()
  endif()
  message(STATUS "Building ${what} for Windows into ${VORN_WIN_DEPS} (${script})")
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/${script} ${VORN_WIN_DEPS}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0 AND EXISTS ${VORN_WIN_DEPS}/${probe})
    return()
  endif()
  set(problem "${script} could not build ${what} for Windows (status ${result}):\n${output}")
  if(arg_OPTIONAL)
    message(STATUS "${problem}")
  else()
    message(FATAL_ERROR "${problem}")
  endif()
endfunction()

if(VORN_TESTS)
  vorn_win_dependency(GoogleTest lib/cmake/GTest/GTestConfig.cmake scripts/win-gtest.sh)
endif()
# langtool's PO bridge: required with VORN_PO=ON, tried with AUTO (the
# default, set in langtool/CMakeLists.txt), as on Linux.
if(NOT DEFINED VORN_PO OR VORN_PO STREQUAL "AUTO")
  vorn_win_dependency(libgettextpo lib/libgettextpo.stamp scripts/gettextpo-win.sh OPTIONAL)
elseif(VORN_PO STREQUAL "ON")
  vorn_win_dependency(libgettextpo lib/libgettextpo.stamp scripts/gettextpo-win.sh)
endif()

# The zip keeps the programs at the top of its folder, where a Windows user
# looks for them (packaging/windows.cmake).
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the programs are installed, in the Windows zip its top")

# --- Hardening ----------------------------------------------------------------------
# What the Linux Release build's flags mean for a PE program: -z relro and -z
# now are ELF's and the PE linker refuses them. Their purpose there, data the
# loader fixes up made read-only, has no switch here; what Windows offers is
# address randomisation (at a 64-bit range) and no execution from data pages,
# which binutils' PE linker sets by default today and which are named here so
# that an older one cannot leave them out. _FORTIFY_SOURCE works as on Linux,
# but mingw-w64's checked calls live in GCC's libssp, linked at the end.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORN_SANITIZE)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  string(APPEND CMAKE_C_STANDARD_LIBRARIES " -lssp")
  string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
endif()

# --- Wine -------------------------------------------------------------------------
# The tests run through Wine: gtest discovery at build time and every test in
# ctest, in a Wine prefix of the build's own (cmake/wine.cmake). Wine's own
# messages are off: tests compare standard error.
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
if(VORN_TESTS)
  find_program(VORN_WINE wine)
  find_program(VORN_WINESERVER wineserver)
  if(NOT VORN_WINE OR NOT VORN_WINESERVER)
    message(FATAL_ERROR "The Windows tests run under Wine, which was not found: apt-get install wine wine64 "
                        "(or scripts/setup.sh --windows), or configure with -DVORN_TESTS=OFF")
  endif()
  set(VORN_WINEPREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "The Wine prefix the Windows tests run in")
  vorn_wine_prefix(${VORN_WINEPREFIX} ${VORN_WINE} ${VORN_WINESERVER})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${VORN_WINEPREFIX} WINEDEBUG=-all
                                    sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${VORN_WINE})
  # What every test takes in ctest: the shared wineserver (the fixture in
  # tests/CMakeLists.txt) and a timeout, as a Windows program that waits for a
  # dialog or a device never ends by itself.
  set(VORN_WINE_TEST_PROPERTIES FIXTURES_REQUIRED vorn_wine TIMEOUT 120)
endif()
