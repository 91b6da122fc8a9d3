#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes lvl2rom.hex: a 12 KiB ROM image for 0x0000-0x2FFF as Intel HEX,
16 data bytes a record, CRLF line ends, closed by the end-of-file record."""

import sys

ROM_SIZE = 0x3000
PER_RECORD = 16


def rom_bytes():
    # A fixed pseudo-random pattern, so that the file never changes.
    x = 0x2545F491
    out = bytearray()
    for _ in range(ROM_SIZE):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x >> 24)
    return bytes(out)


def record(kind, address, data):
    fields = bytes([len(data), address >> 8, address & 0xFF, kind]) + data
    checksum = (-sum(fields)) & 0xFF
    return ":" + (fields + bytes([checksum])).hex().upper() + "\r\n"


def main(path):
    rom = rom_bytes()
    with open(path, "w", newline="") as out:
        for at in range(0, ROM_SIZE, PER_RECORD):
            out.write(record(0x00, at, rom[at:at + PER_RECORD]))
        out.write(record(0x01, 0, b""))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "lvl2rom.hex")
