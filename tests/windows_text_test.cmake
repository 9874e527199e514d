# The zip's text files (packaging/windows_text.cmake): a man page rendered
# byte for byte as the zip holds it (UTF-8, CR LF, no overstrikes), and a page
# that groff warns about refused, since the text would silently lack what
# groff could not render.
#   cmake -DGROFF=groff -DSOURCE_DIR=... -DBUILD_DIR=... -P windows_text_test.cmake
set(data "${SOURCE_DIR}/tests/data/windows")
string(RANDOM LENGTH 10 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 tag)
set(root "${BUILD_DIR}/Testing/windows-text-${tag}")
file(MAKE_DIRECTORY "${root}")
set(failures "")

execute_process(COMMAND "${CMAKE_COMMAND}" -DGROFF=${GROFF} -DSOURCE=${data}/sample.1 -DOUTPUT=${root}/sample.txt
                        -P "${SOURCE_DIR}/packaging/windows_text.cmake"
                RESULT_VARIABLE status ERROR_VARIABLE err)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${root}/sample.txt" "${data}/sample.txt"
                RESULT_VARIABLE differs)
if(NOT status EQUAL 0 OR NOT differs EQUAL 0)
  string(APPEND failures "  sample.1 (status ${status}) is not rendered as tests/data/windows/sample.txt:\n${err}\n")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -DGROFF=${GROFF} -DSOURCE=${data}/broken.1 -DOUTPUT=${root}/broken.txt
                        -P "${SOURCE_DIR}/packaging/windows_text.cmake"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(status EQUAL 0 OR EXISTS "${root}/broken.txt" OR NOT err MATCHES "could not render" OR NOT err MATCHES "'nosuchglyph'")
  string(APPEND failures "  broken.1 was not refused with groff's warning (status ${status}):\n${err}\n")
endif()

if(failures)
  message(FATAL_ERROR "The zip's text files (kept in ${root}):\n${failures}")
endif()
file(REMOVE_RECURSE "${root}")
