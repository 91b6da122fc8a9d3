# SPDX-License-Identifier: MIT
# What an install holds: the programs, their manual pages (gzipped where
# gzip is found), and the texts of the chosen layout; on Windows a flat
# folder with the texts in CR LF and each program's version resource.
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
  return()
endif()

install(TARGETS ${ROMBLK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
find_program(ROMBLK_GZIP gzip)
if(ROMBLK_LAYOUT STREQUAL "debian" AND NOT ROMBLK_GZIP)
  message(FATAL_ERROR "the debian layout gzips the manuals and the changelog: install gzip")
endif()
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

if(ROMBLK_LAYOUT STREQUAL "debian")
  # Debian's: copyright in its machine-readable form, a gzipped changelog.
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
                     COMMAND ${ROMBLK_GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/doc/changelog > changelog.gz
                     DEPENDS doc/changelog WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
  add_custom_target(romblk_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES doc/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
elseif(ROMBLK_LAYOUT STREQUAL "plain")
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  message(FATAL_ERROR "ROMBLK_LAYOUT must be plain or debian, not ${ROMBLK_LAYOUT}")
endif()
