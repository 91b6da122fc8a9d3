# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM with hardware floating point, as a Raspberry Pi
# on a 32-bit system (Debian: g++-arm-linux-gnueabihf):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ROMBLK_CROSS_TRIPLE arm-linux-gnueabihf)
set(ROMBLK_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
