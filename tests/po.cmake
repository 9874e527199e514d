# The PO bridge of the companion tool: unit tests of the code page
# conversion, the numbered line reader and the libgettextpo edge, and the
# end-to-end suite with gettext's own programs as peers. A build without the
# bridge still tests what `langtool po` says there.
if(TARGET langtool_po)
  vorn_unit_test(po_unit_test LINK langtool_po SOURCES ${PROJECT_SOURCE_DIR}/langtool/po_test.cpp)

  vorn_e2e_test(po_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/po_test.cpp
    PROGRAMS langtool langcomp
    LINK langtool_core
    DEFINITIONS LANGTOOL_EXAMPLES="${PROJECT_SOURCE_DIR}/examples" VORN_GCONV_DIR="${VORN_GCONV_DIR}")
endif()

vorn_e2e_test(po_missing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/po_missing_test.cpp
  PROGRAMS langtool_without_po)
