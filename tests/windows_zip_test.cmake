# The Windows zip, as a user gets it: made with cpack -G ZIP from this build
# into a fresh folder, unpacked there, and its programs run under Wine from
# the unpacked copy alone, on the example it carries. Run by ctest in the
# cross build:
#   cmake -DCPACK=... -DBUILD_DIR=... -DSOURCE_DIR=... -DWINE=... -DWINEPREFIX=...
#         -DPACKAGE=vorn-tools-1.0-win64 -DHAVE_PO=0|1 -DGOLDEN=0|1 -P windows_zip_test.cmake
# GOLDEN=1: the build has the default identity and work area, which the golden
# tables in tests/data/golden hold.
# Each failure is named; the folder is kept when one is found.

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

string(RANDOM LENGTH 10 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 tag)
set(root "${BUILD_DIR}/Testing/windows-zip-${tag}")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/pack" "${root}/unpacked")

execute_process(COMMAND "${CPACK}" -G ZIP -B "${root}/pack" WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(zip "${root}/pack/${PACKAGE}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "cpack -G ZIP made no ${PACKAGE}.zip (status ${status}):\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${root}/unpacked"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${zip} could not be unpacked (status ${status})")
endif()

# Exactly these files, all in one folder named after the package.
set(expected
    doc/langcomp.txt doc/langtool.txt doc/lxt.txt doc/siglist.txt
    examples/demo.c examples/english.lxt examples/vorn.sys
    langcomp.exe langtool.exe LICENSE.txt siglist.exe THIRD-PARTY.txt)
if(HAVE_PO)
  list(APPEND expected COPYING-GPL-3.txt SOURCE-OFFER.txt)
endif()
list(TRANSFORM expected PREPEND "${PACKAGE}/")
list(SORT expected)
file(GLOB_RECURSE found RELATIVE "${root}/unpacked" "${root}/unpacked/*")
list(SORT found)
if(NOT found STREQUAL expected)
  fail("the zip holds\n    ${found}\n  instead of\n    ${expected}")
endif()
set(top "${root}/unpacked/${PACKAGE}")

# The texts: the licence as in the sources and the man pages rendered, each
# with CR LF line ends and no LF or CR alone; the GPL's text as Debian ships
# it. Compared as hex pairs (" 0d 0a ..."), since file(READ) drops CRs.
function(hex_pairs file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" " \\1" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
function(count_of pairs text out)
  string(REPLACE "${pairs}" "" rest "${text}")
  string(LENGTH "${text}" all)
  string(LENGTH "${rest}" left)
  string(LENGTH "${pairs}" size)
  math(EXPR n "(${all} - ${left}) / ${size}")
  set(${out} ${n} PARENT_SCOPE)
endfunction()
function(expect_windows_text name original)
  hex_pairs("${top}/${name}" text)
  count_of(" 0a" "${text}" lf)
  count_of(" 0d" "${text}" cr)
  count_of(" 0d 0a" "${text}" crlf)
  if(crlf EQUAL 0 OR NOT lf EQUAL crlf OR NOT cr EQUAL crlf)
    fail("${name}: ${lf} LF and ${cr} CR bytes, of them ${crlf} CR LF pairs; every line must end in CR LF")
  endif()
  if(original)
    hex_pairs("${original}" source)
    string(REPLACE " 0a" " 0d 0a" source "${source}")
    if(NOT text STREQUAL source)
      fail("${name} is not ${original} with CR LF line ends")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
expect_windows_text(LICENSE.txt "${SOURCE_DIR}/LICENSE")
foreach(page langcomp siglist langtool lxt)
  expect_windows_text(doc/${page}.txt "")
  file(STRINGS "${top}/doc/${page}.txt" first LIMIT_COUNT 1)
  string(TOUPPER "${page}" upper)
  if(NOT first MATCHES "^${upper}\\([15]\\) ")
    fail("doc/${page}.txt does not begin as the rendered ${page} page: '${first}'")
  endif()
endforeach()
if(HAVE_PO)
  expect_windows_text(COPYING-GPL-3.txt /usr/share/common-licenses/GPL-3)
  file(READ "${top}/SOURCE-OFFER.txt" offer)
  if(NOT offer MATCHES "libgettextpo" OR offer MATCHES "@[A-Z_]+@")
    fail("SOURCE-OFFER.txt does not name libgettextpo, or holds an unfilled @NAME@")
  endif()
endif()

# The programs, from the unpacked folder, in its example folder. A program
# that needed a DLL the zip lacks would end with status 53 under Wine.
# Each case: program|arguments|exit status.
set(cases
    "langcomp.exe|english|0"
    "langcomp.exe|absent|1"
    "langtool.exe|verify ENGLISH.SLN ENGLISH.CLN|0"
    "langtool.exe|verify english.lxt|1"
    "langtool.exe|frobnicate|2"
    "langtool.exe|verify absent.sln|3"
    "siglist.exe|demo.c|0"
    "siglist.exe|absent.c|1")
if(HAVE_PO)
  list(APPEND cases "langtool.exe|po export english.lxt -o english.pot|0")
endif()
set(examples "${top}/examples")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 program)
  list(GET fields 1 shown)
  list(GET fields 2 want)
  separate_arguments(args UNIX_COMMAND "${shown}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all
                          "${WINE}" "${top}/${program}" ${args}
                  WORKING_DIRECTORY "${examples}" TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL want)
    fail("${program} ${shown}: status ${status}, not ${want}; standard error:\n${err}")
  endif()
  # Console lines end in CR LF as on Linux, never in a CR the C runtime's
  # text mode added.
  if(out MATCHES "\r\r")
    fail("${program} ${shown}: CR CR on standard output")
  endif()
  if(err MATCHES "\r")
    fail("${program} ${shown}: a CR on standard error, whose lines end in LF")
  endif()
  if(program STREQUAL "langcomp.exe" AND want EQUAL 0)
    set(compile_out "${out}")
  endif()
endforeach()

# The example's compile: the golden tables, byte for byte, and its log.
foreach(table ENGLISH.SLN ENGLISH.CLN)
  if(NOT EXISTS "${examples}/${table}")
    fail("the example's compile made no ${table}")
  elseif(GOLDEN)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${examples}/${table}"
                            "${SOURCE_DIR}/tests/data/golden/${table}" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      fail("${table} compiled from the zip's example is not the golden table")
    endif()
  endif()
endforeach()
if(NOT compile_out MATCHES "Unused stringIDs:" OR compile_out MATCHES "OOPS")
  fail("the example's compile did not report as a clean compile does:\n${compile_out}")
endif()
if(NOT EXISTS "${examples}/ENGLISH.LOG")
  fail("the example's compile wrote no ENGLISH.LOG")
endif()
if(HAVE_PO AND NOT EXISTS "${examples}/english.pot")
  fail("langtool po export wrote no english.pot")
elseif(HAVE_PO)
  file(STRINGS "${examples}/english.pot" pot LIMIT_COUNT 1)
  if(NOT pot MATCHES "^(#|msgid)")
    fail("english.pot from langtool po export is no PO file: '${pot}'")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "The Windows zip (kept in ${root}):\n${failures}")
endif()
file(REMOVE_RECURSE "${root}")
