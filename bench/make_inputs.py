#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fixed binaries the benchmark turns into HEX files:
big.bin (BIG bytes), medium.bin (a tenth of it) and rom.bin (12 KiB),
each from a seeded generator, so that the images' digests never change;
and scattered.3bn, an image of a third of BIG bytes whose every block is
one byte and a range of its own, the most text a report can make."""

import random
import sys


def write(path, size, seed):
    generator = random.Random(seed)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            n = min(left, 1 << 20)
            out.write(generator.randbytes(n))
            left -= n


def write_scattered(path, size):
    blocks = bytearray()
    for i in range(max(1, (size - 10) // 6)):
        address = (i * 2) & 0xFFFF
        low, high, byte = address & 0xFF, address >> 8, i & 0xFF
        blocks += bytes([0x3C, 1, low, high, byte, (low + high + byte) & 0xFF])
    with open(path, "wb") as out:
        out.write(b"\x55M1L2RM" + blocks + b"\x78\x00\x00")


def main():
    directory, big = sys.argv[1], int(sys.argv[2])
    write(f"{directory}/big.bin", big, 1)
    write(f"{directory}/medium.bin", big // 10, 2)
    write(f"{directory}/rom.bin", 0x3000, 3)
    write_scattered(f"{directory}/scattered.3bn", big // 3)


if __name__ == "__main__":
    main()
