# Writes one text file of the Windows zip: cmake -DSOURCE=FILE -DOUTPUT=FILE
# [-DGROFF=groff] -P windows_text.cmake. With GROFF, SOURCE is a man page and
# is rendered as plain UTF-8 text (no overstrikes, no hyphenation, so that a
# search finds every word); without, SOURCE is copied. Either way its lines
# end in CR LF, as Windows editors expect.
if(GROFF)
  # -P-cbou: plain characters, no bold, underline or overstrike sequences.
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rHY=0 -ww ${SOURCE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff could not render ${SOURCE} cleanly (status ${status}):\n${warnings}")
  endif()
else()
  file(READ ${SOURCE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
