# SPDX-License-Identifier: MIT
# The Windows zip, made by cpack from the install, its files at the zip's
# root; the .deb is debhelper's (debian/) and the tarball build-packages'.
if(NOT WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME romblk)
set(CPACK_PACKAGE_VENDOR "the romblk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Intel HEX to TRS-80 block image (m1l2rom.3bn) converter")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
# Every packaged file gets the release time, for byte-identical packages.
set(CPACK_ROMBLK_EPOCH ${ROMBLK_EPOCH})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_times.cmake)
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
# Unpacked into a folder, the programs stand in it, as README.txt says.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
