# SPDX-License-Identifier: MIT
# Run by cpack before it archives the staged files: gives every file and
# folder the release time, so that two builds of one commit give the same
# package bytes.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  execute_process(COMMAND touch -h -d @${CPACK_ROMBLK_EPOCH} "${path}")
endforeach()
