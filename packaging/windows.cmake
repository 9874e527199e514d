# The Windows zip (cpack -G ZIP in the cross build): the three programs at the
# top of one folder, their man pages rendered as text, the example, and the
# licences. Included by packaging.cmake in place of the Debian package.
#
#   vorn-tools-1.0-win64/langcomp.exe, siglist.exe, langtool.exe
#   vorn-tools-1.0-win64/LICENSE.txt                 our MIT licence
#   vorn-tools-1.0-win64/COPYING-GPL-3.txt           } when langtool links libgettextpo,
#   vorn-tools-1.0-win64/SOURCE-OFFER.txt            } which makes it GPL-3.0-or-later
#   vorn-tools-1.0-win64/THIRD-PARTY.txt             what the static programs carry of others
#   vorn-tools-1.0-win64/doc/NAME.txt                each man page
#   vorn-tools-1.0-win64/examples/                   english.lxt, vorn.sys, demo.c
#
# Text files get CR LF line ends (packaging/windows_text.cmake); the example is
# bytes and stays as it is.

find_program(VORN_GROFF groff)
if(NOT VORN_GROFF)
  message(FATAL_ERROR "The Windows zip holds the man pages as text, rendered with groff, which was not found: "
                      "apt-get install groff-base (or scripts/setup.sh --windows)")
endif()

set(_doc ${PROJECT_BINARY_DIR}/windows)
set(_text_script ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake)
set(_top_files "")
set(_doc_files "")
function(vorn_windows_text source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "MAN_PAGE" "" "")
  set(groff "")
  if(arg_MAN_PAGE)
    set(groff -DGROFF=${VORN_GROFF})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} ${groff} -DSOURCE=${source} -DOUTPUT=${output} -P ${_text_script}
    DEPENDS ${source} ${_text_script}
    COMMENT "Writing ${output} for the Windows zip"
    VERBATIM)
endfunction()

foreach(page langcomp.1 siglist.1 langtool.1 lxt.5)
  string(REGEX REPLACE "\\.[0-9]$" "" name ${page})
  vorn_windows_text(${PROJECT_SOURCE_DIR}/man/${page} ${_doc}/doc/${name}.txt MAN_PAGE)
  list(APPEND _doc_files ${_doc}/doc/${name}.txt)
endforeach()

vorn_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${_doc}/LICENSE.txt)
vorn_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt ${_doc}/THIRD-PARTY.txt)
list(APPEND _top_files ${_doc}/LICENSE.txt ${_doc}/THIRD-PARTY.txt)

# langtool with the PO bridge holds libgettextpo, GPL-3.0-or-later: the zip
# then carries those terms, as Debian ships them, and our offer of the source.
# The offer names the gettext source the library was built from, as
# scripts/gettextpo-win.sh records it in the prefix.
if(TARGET langtool_po)
  set(VORN_GETTEXT_SOURCE "Debian's gettext source")
  if(EXISTS ${VORN_WIN_DEPS}/lib/libgettextpo.stamp)
    file(STRINGS ${VORN_WIN_DEPS}/lib/libgettextpo.stamp _stamp LIMIT_COUNT 1)
    if(_stamp MATCHES "^([^ ]+) ")
      set(VORN_GETTEXT_SOURCE "Debian's gettext source, version ${CMAKE_MATCH_1},")
    endif()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/SOURCE-OFFER.txt.in ${_doc}/SOURCE-OFFER.in.txt @ONLY)
  vorn_windows_text(${_doc}/SOURCE-OFFER.in.txt ${_doc}/SOURCE-OFFER.txt)
  if(NOT EXISTS /usr/share/common-licenses/GPL-3)
    message(FATAL_ERROR "The Windows zip carries the GPL's text from /usr/share/common-licenses/GPL-3 "
                        "(Debian's base-files), which is missing")
  endif()
  vorn_windows_text(/usr/share/common-licenses/GPL-3 ${_doc}/COPYING-GPL-3.txt)
  list(APPEND _top_files ${_doc}/COPYING-GPL-3.txt ${_doc}/SOURCE-OFFER.txt)
endif()

add_custom_target(windows_docs ALL DEPENDS ${_top_files} ${_doc_files})
install(FILES ${_top_files} DESTINATION .)
install(FILES ${_doc_files} DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/examples/english.lxt ${PROJECT_SOURCE_DIR}/examples/vorn.sys
              ${PROJECT_SOURCE_DIR}/examples/demo.c DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(VORN_WINDOWS_ZIP ${VORN_PACKAGE}-${PROJECT_VERSION}-win64)  # CPack's own name is not kept
set(CPACK_PACKAGE_FILE_NAME ${VORN_WINDOWS_ZIP})
set(CPACK_STRIP_FILES ON)
include(CPack)
