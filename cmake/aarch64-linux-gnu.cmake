# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM, as a Raspberry Pi 3, 4 or 5 on a 64-bit
# system (Debian: g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ROMBLK_CROSS_TRIPLE aarch64-linux-gnu)
set(ROMBLK_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
