# SPDX-License-Identifier: MIT
# Cross build for another Linux processor with Debian's cross compilers,
# through a toolchain file that names the target and includes this one:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Its unit tests run under qemu-user (Debian: qemu-user), with the target's
# libraries from the cross compiler's own folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ROMBLK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROMBLK_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ROMBLK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ROMBLK_QEMU_CPU} -L /usr/${ROMBLK_CROSS_TRIPLE})
