# Man pages, the licence and the Debian package of the three programs.
# Included by the top-level CMakeLists.txt after GNUInstallDirs, so the install
# paths are known.

set(CPACK_PACKAGE_NAME ${VORN_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vorn Tools team")
set(CPACK_PACKAGE_CONTACT "Vorn Tools team <vorn-tools@example.org>")

# The Windows build makes a zip instead (packaging/windows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
  return()
endif()

# Man pages and the changelog go out compressed, as Debian keeps them; gzip -n
# leaves the name and time out, so the same text always gives the same bytes.
set(VORN_MAN_PAGES langcomp siglist langtool)
find_program(VORN_GZIP gzip)
function(vorn_gzip source packed out_var)
  if(VORN_GZIP)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging ${PROJECT_BINARY_DIR}/man
      COMMAND ${VORN_GZIP} -9 -n -c ${source} > ${packed}
      DEPENDS ${source}
      COMMENT "Compressing ${source}")
    set(${out_var} ${packed} PARENT_SCOPE)
  else()
    set(${out_var} ${source} PARENT_SCOPE)
  endif()
endfunction()

set(_vorn_man_files "")
foreach(page ${VORN_MAN_PAGES})
  vorn_gzip(${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz _packed)
  list(APPEND _vorn_man_files ${_packed})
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
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# The documents Debian asks of every package: the copyright file in its
# machine-readable form, with the holder and the grant taken from LICENSE, and
# the changelog, whose first entry names this version (package_test checks).
set(VORN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$" _ "${_license}")
set(VORN_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" VORN_LICENSE_GRANT "${CMAKE_MATCH_2}")  # a paragraph break is " ."
string(REPLACE "\n" "\n " VORN_LICENSE_GRANT " ${VORN_LICENSE_GRANT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)

vorn_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz _changelog)
add_custom_target(package_docs ALL DEPENDS ${_changelog})
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${_changelog} DESTINATION ${VORN_DOC_DIR})

# Debian strips binaries of the compilers' notes too; CMake's own strip keeps
# them. This runs after the programs' own install rules (and their strip).
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ${VORN_MAN_PAGES})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      endforeach()
    endif()")
endif()

# The synopsis, then the extended description, wrapped under 80 columns: an
# empty line becomes Debian's paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "language compiler, table checker and prototype lister for the Vorn system")
set(CPACK_PACKAGE_DESCRIPTION
    "langcomp compiles a Vorn language source, the text that holds every message
the Vorn bulletin-board and mail system shows its users, into the two string
table files that the system loads, each sealed by a CRC-16, and logs what it
did.

langtool checks such table files, turns them back into a language source and
compares a translation with its reference language.

siglist lists the function heads of a C source file.

All three are small console programs with manual pages; they end their lines
in CR LF, as the system they serve always has.")
set(CPACK_STRIP_FILES ON)
# Directories are 0755 whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vorn-tools_1.0_amd64.deb
# dpkg-shlibdeps names the packages of the libraries the programs link: the C and C++ runtimes, and
# libgettextpo0 for langtool. libgettextpo is GPL-3.0-or-later, so the langtool binary in the package is
# distributed under GPL-3.0-or-later terms; our sources stay MIT (the copyright file says so).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
