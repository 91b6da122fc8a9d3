# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM without hardware floating point, Debian's armel
# (ARMv5TE), whose programs run on every 32-bit ARM board, the ARMv6 ones
# (the first Raspberry Pi, the Pi Zero and Zero W) included
# (Debian: g++-arm-linux-gnueabi):
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ROMBLK_CROSS_TRIPLE arm-linux-gnueabi)
set(ROMBLK_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
