# SPDX-License-Identifier: MIT
# Cross build for IBM Z, big-endian (Debian: g++-s390x-linux-gnu):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ROMBLK_CROSS_TRIPLE s390x-linux-gnu)
set(ROMBLK_QEMU_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
