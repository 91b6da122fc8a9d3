# SPDX-License-Identifier: MIT
# What an install holds: the programs and their manual pages, and in the
# plain layout the manuals gzipped, the README and the licence; on Windows a
# flat folder with the texts in CR LF and each program's version resource.
include(GNUInstallDirs)

set(ROMBLK_MAN_PAGES romblk.1 romblk-dump.1)
foreach(page IN LISTS ROMBLK_MAN_PAGES)
  configure_file(doc/${page}.in ${PROJECT_BINARY_DIR}/${page} @ONLY)
endforeach()

set(romblk_description "Intel HEX to block image converter")
set(romblk-dump_description "Block image checker and dumper")

if(WIN32)
  enable_language(RC)
  foreach(program IN LISTS ROMBLK_PROGRAMS)
    set(description ${${program}_description})
    configure_file(src/windows/program.rc.in ${PROJECT_BINARY_DIR}/${program}.rc @ONLY)
    configure_file(src/windows/program.manifest.in ${PROJECT_BINARY_DIR}/${program}.manifest @ONLY)
    target_sources(${program} PRIVATE ${PROJECT_BINARY_DIR}/${program}.rc)
  endforeach()

  # The manuals rendered through tbl, as plain text: never roff source.
  find_program(ROMBLK_GROFF groff)
  if(NOT ROMBLK_GROFF)
    message(FATAL_ERROR "the Windows manuals are rendered with groff: install it (Debian: groff-base)")
  endif()
  set(windows_texts ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt)
  set(render_commands
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/doc/README-windows.txt -DOUT=${PROJECT_BINARY_DIR}/README.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${PROJECT_BINARY_DIR}/LICENSE.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake)
  set(rendered_pages)
  foreach(page IN LISTS ROMBLK_MAN_PAGES)
    string(REGEX REPLACE "\\.1$" ".txt" text ${page})
    list(APPEND windows_texts ${PROJECT_BINARY_DIR}/${text})
    list(APPEND rendered_pages ${PROJECT_BINARY_DIR}/${page})
    list(APPEND render_commands COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_BINARY_DIR}/${page}
         -DOUT=${PROJECT_BINARY_DIR}/${text} -DGROFF=${ROMBLK_GROFF} -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake)
  endforeach()
  add_custom_command(OUTPUT ${windows_texts} ${render_commands}
                     DEPENDS doc/README-windows.txt LICENSE ${rendered_pages} cmake/crlf_text.cmake
                     COMMENT "Writing the Windows texts")
  add_custom_target(romblk_windows_texts ALL DEPENDS ${windows_texts})
  install(TARGETS ${ROMBLK_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${windows_texts} DESTINATION .)
  # The sample README.txt has its users convert first.
  install(FILES examples/lvl2rom.hex DESTINATION .)
  return()
endif()

install(TARGETS ${ROMBLK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ROMBLK_LAYOUT STREQUAL "debian")
  # debhelper compresses the manuals and installs the copyright and changelog.
  foreach(page IN LISTS ROMBLK_MAN_PAGES)
    install(FILES ${PROJECT_BINARY_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  return()
elseif(NOT ROMBLK_LAYOUT STREQUAL "plain")
  message(FATAL_ERROR "ROMBLK_LAYOUT must be plain or debian, not ${ROMBLK_LAYOUT}")
endif()

# Gzipped where gzip is found, else as they are.
find_program(ROMBLK_GZIP gzip)
foreach(page IN LISTS ROMBLK_MAN_PAGES)
  if(ROMBLK_GZIP)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${page}.gz
                       COMMAND ${ROMBLK_GZIP} -n -9 -f -k ${PROJECT_BINARY_DIR}/${page}
                       DEPENDS ${PROJECT_BINARY_DIR}/${page} COMMENT "Compressing ${page}")
    add_custom_target(man_${page} ALL DEPENDS ${PROJECT_BINARY_DIR}/${page}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
