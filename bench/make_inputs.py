#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fixed binaries the benchmark turns into HEX files:
big.bin (BIG bytes), medium.bin (a tenth of it) and rom.bin (12 KiB),
each from a seeded generator, so that the images' digests never change."""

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


def main():
    directory, big = sys.argv[1], int(sys.argv[2])
    write(f"{directory}/big.bin", big, 1)
    write(f"{directory}/medium.bin", big // 10, 2)
    write(f"{directory}/rom.bin", 0x3000, 3)


if __name__ == "__main__":
    main()
