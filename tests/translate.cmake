# A translator's work with the PO bridge and gettext's own programs as
# peers: quiet tools, format flags, changes in the English; and the
# spelling and format rules of a PO entry on their own.
# Only where the PO bridge is built.
if(TARGET langtool_po)
  vorn_unit_test(po_content_test LINK langtool_po SOURCES ${PROJECT_SOURCE_DIR}/langtool/po_content_test.cpp)

  vorn_e2e_test(translate_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate_test.cpp
    PROGRAMS langtool langcomp
    DEFINITIONS LANGTOOL_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
