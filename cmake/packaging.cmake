# SPDX-License-Identifier: MIT
# The packages cpack makes of an install: a zip on Windows, a .deb of the
# debian layout, a tarball of the plain one.
set(CPACK_PACKAGE_NAME romblk)
set(CPACK_PACKAGE_VENDOR "the romblk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Intel HEX to TRS-80 block image (m1l2rom.3bn) converter")
# The extended description, wrapped; cpack adds the summary and the indent.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "romblk reads an Intel HEX file that holds a ROM image and writes the same
bytes into the block image file m1l2rom.3bn: a name record, data blocks of at
most 256 contiguous bytes with their checksums, 0xFF filler from 0x3000 to
0x37FF, and an end record, as in the TRS-80 SYSTEM cassette format.

It reads the HEX file as DOS text and writes raw bytes, the same on every
system, and reports bad checksums, read and write errors clearly.
romblk-dump reads an image back: it checks every block, shows the load map
and turns the image into Intel HEX or a ROM binary.")
set(CPACK_PACKAGE_CONTACT "the romblk developers <romblk@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every packaged file gets the release time, for byte-identical packages.
set(CPACK_ROMBLK_EPOCH ${ROMBLK_EPOCH})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_times.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(ROMBLK_LAYOUT STREQUAL "debian")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
