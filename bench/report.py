#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the benchmark table from hyperfine's JSON files and the peak
memory that /usr/bin/time measured, with the ratios the targets name."""

import json
import os
import sys

work = sys.argv[1]
mode = sys.argv[2] if len(sys.argv) > 2 else "full"


def figures(label):
    with open(os.path.join(work, label + ".json")) as f:
        result = json.load(f)["results"][0]
    with open(os.path.join(work, label + ".rss")) as f:
        # time notes a non-zero status in words, on a line before the figure.
        rss_kib = min(int(line) for line in f.read().split("\n") if line.strip().isdigit())
    return result["median"], rss_kib


def size_mb(name):
    return os.path.getsize(os.path.join(work, name)) / 1e6


rows = [
    ("romblk", "romblk-big", "big.hex"),
    ("cat FILE > /dev/null", "cat-big", "big.hex"),
    ("objcopy -I ihex -O binary", "objcopy-big", "big.hex"),
    ("srec_cat FILE -intel -o OUT -binary", "srec_cat-big", "big.hex"),
    ("cp BIN COPY: writing the image's bytes alone", "cp-big", "big.hex"),
    ("romblk", "romblk-medium", "medium.hex"),
    ("cat FILE > /dev/null", "cat-medium", "medium.hex"),
    ("romblk", "romblk-rom", "rom.hex"),
    ("wc -l", "wc-rom", "rom.hex"),
    ("romblk-dump IMAGE", "dump-big", "big.3bn"),
    ("cat IMAGE > /dev/null", "cat-big-image", "big.3bn"),
    ("romblk-dump -q -x - IMAGE", "dump-hex-big", "big.3bn"),
    ("romblk-dump IMAGE", "dump-rom", "rom.3bn"),
    ("cat IMAGE > /dev/null", "cat-rom-image", "rom.3bn"),
    ("romblk-dump -q IMAGE", "dump-quiet-scattered", "scattered.3bn"),
    ("cat IMAGE > /dev/null", "cat-scattered-image", "scattered.3bn"),
    ("romblk-dump IMAGE (the whole report)", "dump-report-scattered", "scattered.3bn"),
    ("cat REPORT > /dev/null: the report's text", "cat-report-scattered", "report-scattered.txt"),
    ("romblk-dump -b IMAGE", "dump-blocks-big", "big.3bn"),
    ("cat REPORT > /dev/null: the block list's text", "cat-blocks-big", "blocks-big.txt"),
    ("romblk-dump -b IMAGE", "dump-blocks-scattered", "scattered.3bn"),
    ("cat REPORT > /dev/null: the block list's text", "cat-blocks-scattered", "blocks-scattered.txt"),
    ("cat HEX > /dev/null: the HEX of -x", "cat-hex-big", "back.hex"),
    ("romblk-dump --compare OTHER IMAGE", "dump-compare-scattered", "scattered.3bn"),
    ("cat REPORT > /dev/null: the comparison's text", "cat-compare-scattered", "compare-scattered.txt"),
]
if os.path.exists(os.path.join(work, "romblk-dynamic-rom.json")):
    rows.insert(8, ("romblk, dynamically linked", "romblk-dynamic-rom", "rom.hex"))
if os.path.exists(os.path.join(work, "web-big.json")):
    rows.insert(1, ("the web page's conversion, under Node", "web-big", "big.hex"))
reference = {"big.hex": "romblk-big", "medium.hex": "romblk-medium", "rom.hex": "romblk-rom",
             "big.3bn": "dump-big", "rom.3bn": "dump-rom", "scattered.3bn": "dump-quiet-scattered",
             "report-scattered.txt": "dump-report-scattered", "blocks-big.txt": "dump-blocks-big",
             "blocks-scattered.txt": "dump-blocks-scattered", "back.hex": "dump-hex-big",
             "compare-scattered.txt": "dump-compare-scattered"}

print(f"| input | program | median time | MB/s | time / romblk or romblk-dump | peak memory |")
print(f"|---|---|---|---|---|---|")
for program, label, name in rows:
    seconds, rss = figures(label)
    base, _ = figures(reference[name])
    mb = size_mb(name)
    rate = "-" if label.startswith("cp-") else f"{mb / seconds:,.0f}"
    print(f"| {mb:.2f} MB | {program} | {seconds * 1000:.1f} ms | {rate} | {seconds / base:.2f}x "
          f"| {rss / 1024:.1f} MiB |")

big, big_rss = figures("romblk-big")
medium, medium_rss = figures("romblk-medium")
print()
print(f"objcopy / romblk on the big file: {figures('objcopy-big')[0] / big:.1f}x (target at least 10x)")
print(f"romblk / cat on the big file: {big / figures('cat-big')[0]:.1f}x (target at most 8x)")
if os.path.exists(os.path.join(work, "web-big.json")):
    print(f"the web page's conversion / romblk on the big file: {figures('web-big')[0] / big:.1f}x")
print(f"romblk / wc -l on the ROM: {figures('romblk-rom')[0] / figures('wc-rom')[0]:.2f}x (target at most 1x)")
if os.path.exists(os.path.join(work, "romblk-dynamic-rom.json")):
    print(f"dynamically linked romblk / wc -l on the ROM: "
          f"{figures('romblk-dynamic-rom')[0] / figures('wc-rom')[0]:.2f}x (target at most 1x)")
print(f"romblk peak memory: {medium_rss} KiB and {big_rss} KiB, {abs(big_rss - medium_rss)} KiB apart "
      f"(target under 4096 KiB, within 64 KiB)")
dump_big, dump_big_rss = figures("dump-big")
dump_rom, dump_rom_rss = figures("dump-rom")
print(f"romblk-dump / cat on the big image: {dump_big / figures('cat-big-image')[0]:.1f}x (target at most 4x)")
print(f"romblk-dump peak memory: {dump_rom_rss} KiB on the ROM's image and {dump_big_rss} KiB on the big one "
      f"(target: the same few MiB)")
print(f"romblk-dump -q / cat on the image of one-byte ranges: "
      f"{figures('dump-quiet-scattered')[0] / figures('cat-scattered-image')[0]:.1f}x (target about 2x)")
# Each report against cat of its text, and against cat of all it must read
# and write: its images and its text, which no report can cost less than.
for what, program, text, images in [
        ("IMAGE / cat of its report, on the image of one-byte ranges", "dump-report-scattered",
         "cat-report-scattered", ["cat-scattered-image"]),
        ("-b / cat of its block list, on the image of one-byte ranges", "dump-blocks-scattered",
         "cat-blocks-scattered", ["cat-scattered-image"]),
        ("-b / cat of its block list, on the big image", "dump-blocks-big", "cat-blocks-big", ["cat-big-image"]),
        ("-q -x - / cat of its HEX, on the big image", "dump-hex-big", "cat-hex-big", ["cat-big-image"]),
        ("--compare / cat of its text, the big image and the one of one-byte ranges", "dump-compare-scattered",
         "cat-compare-scattered", ["cat-big-image", "cat-scattered-image"])]:
    took = figures(program)[0]
    least = figures(text)[0] + sum(figures(image)[0] for image in images)
    print(f"romblk-dump {what}: {took / figures(text)[0]:.1f}x (target at most 3x); "
          f"{took / least:.1f}x cat of its images and its text")
if mode == "quick":
    # On inputs this small start-up weighs more and the image does not fill
    # the output buffer, so the figures only show that the benchmark runs.
    print("quick mode: the targets hold for the full run, not for these small inputs")
print(f"romblk time per MB: {medium / size_mb('medium.hex') * 1000:.2f} ms at {size_mb('medium.hex'):.0f} MB, "
      f"{big / size_mb('big.hex') * 1000:.2f} ms at {size_mb('big.hex'):.0f} MB")
