# The -o output of langtool: unit tests on real files, links, FIFOs, device
# nodes and pipes.
vorn_unit_test(output_unit_test LINK langtool_core SOURCES ${PROJECT_SOURCE_DIR}/langtool/output_test.cpp)
