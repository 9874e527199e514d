# Man pages and the Debian package of the three programs. Included by the
# top-level CMakeLists.txt after GNUInstallDirs, so the install paths are known.

# Man pages go out compressed, as Debian keeps them; gzip -n leaves the name
# and time out, so the same page always gives the same bytes.
set(VORN_MAN_PAGES langcomp siglist langtool)
find_program(VORN_GZIP gzip)
set(_vorn_man_files "")
foreach(page ${VORN_MAN_PAGES})
  set(_source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  if(VORN_GZIP)
    set(_packed ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${_packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${VORN_GZIP} -9 -n -c ${_source} > ${_packed}
      DEPENDS ${_source}
      COMMENT "Compressing the ${page}(1) man page")
    list(APPEND _vorn_man_files ${_packed})
  else()
    list(APPEND _vorn_man_files ${_source})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_vorn_man_files})
install(FILES ${_vorn_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Section 5: the language source format, lxt(5), packed the same way.
set(_lxt_source ${PROJECT_SOURCE_DIR}/man/lxt.5)
set(_lxt_page ${_lxt_source})
if(VORN_GZIP)
  set(_lxt_page ${PROJECT_BINARY_DIR}/man/lxt.5.gz)
  add_custom_command(OUTPUT ${_lxt_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${VORN_GZIP} -9 -n -c ${_lxt_source} > ${_lxt_page}
    DEPENDS ${_lxt_source}
    COMMENT "Compressing the lxt(5) man page")
endif()
add_custom_target(man_pages_5 ALL DEPENDS ${_lxt_page})
install(FILES ${_lxt_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorn Tools team")
set(CPACK_PACKAGE_CONTACT "Vorn Tools team <vorn-tools@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "language compiler, table checker and prototype lister for the Vorn system")
set(CPACK_PACKAGE_DESCRIPTION
    "langcomp compiles a Vorn language source into the two string table files that \
the Vorn bulletin-board and mail system loads. langtool checks such files, turns \
them back into a language source and compares a translation with its reference \
language. siglist lists the function heads of a C source file.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vorn-tools_1.0_amd64.deb
# The programs link only the C and C++ runtimes; dpkg-shlibdeps names their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
