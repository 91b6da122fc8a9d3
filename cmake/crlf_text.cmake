# SPDX-License-Identifier: MIT
# Writes the text file IN to OUT with CR LF line ends, for Windows users;
# with GROFF set, IN is a man page, rendered first as plain text, its tables through tbl.
#   cmake -DIN=... -DOUT=... [-DGROFF=groff] -P crlf_text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${IN} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
