// SPDX-License-Identifier: MIT
// Every word romblk-dump says, and its exit statuses: the one place for both.
#pragma once

namespace romblk::dump {

// As cmp and diff use them.
inline constexpr int status_sound = 0;
inline constexpr int status_problems = 1;
inline constexpr int status_trouble = 2;

inline constexpr char help_text[] = "\
Usage: romblk-dump [OPTION]... [IMAGE]\n\
Check a block image (default m1l2rom.3bn), show what it loads, and turn it\n\
into Intel HEX or a ROM binary.  IMAGE - reads standard input.\n\
\n\
  -b, --blocks         list every block: offset, addresses, count, checksums\n\
  -m, --map            draw the 64 KiB address space, one cell for 64 addresses\n\
  -x, --hex=FILE       write the loaded bytes as Intel HEX (- for standard output)\n\
  -o, --binary=FILE    write the loaded memory as a raw binary (- for standard output)\n\
      --from=ADDR      start the binary at ADDR (hex with 0x, or decimal)\n\
      --to=ADDR        end the binary at ADDR, included\n\
      --fill=BYTE      the binary's byte where nothing is loaded (default 0xFF)\n\
  -q, --quiet          print nothing; the exit status tells\n\
      --help           show this help and exit\n\
      --version        show the version and exit\n\
\n\
Exit status: 0 the image is sound, 1 a problem was found, 2 trouble.\n";
// %s: the project's version.
inline constexpr char version_text[] = "romblk-dump (romblk) %s\n";
inline constexpr char try_help[] = "Try 'romblk-dump --help' for more information.\n";

// Trouble; %s: a name exactly as given.
inline constexpr char unknown_option[] = "romblk-dump: unknown option %s\n";
inline constexpr char missing_value[] = "romblk-dump: option %s needs a value\n";
inline constexpr char unwanted_value[] = "romblk-dump: option %s takes no value\n";
inline constexpr char bad_address[] = "romblk-dump: bad address %s (0 to 0xFFFF)\n";
inline constexpr char bad_fill[] = "romblk-dump: bad fill byte %s (0 to 0xFF)\n";
inline constexpr char extra_operand[] = "romblk-dump: extra operand %s\n";
inline constexpr char from_above_to[] = "romblk-dump: --from is above --to\n";
inline constexpr char both_to_standard_output[] = "romblk-dump: -x and -o cannot both write to standard output\n";
inline constexpr char cannot_read[] = "romblk-dump: can't open %s for reading.\n";
inline constexpr char read_error[] = "romblk-dump: read error on %s\n";
inline constexpr char cannot_write[] = "romblk-dump: can't open %s for writing.\n";
inline constexpr char write_error[] = "romblk-dump: write error on %s\n";
inline constexpr char output_is_image[] = "romblk-dump: %s is the image being read; not writing it.\n";
inline constexpr char out_of_memory[] = "romblk-dump: out of memory.\n";
inline constexpr char standard_input_name[] = "standard input";
inline constexpr char standard_output_name[] = "standard output";

// The report on standard output.
// %s: file, size, leader, name, blocks, entry.
inline constexpr char summary_line[] = "%s: %llu bytes%s, name %s, %llu block%s, entry %s\n";
inline constexpr char leader_note[] = ", leader of %llu zero bytes and the sync byte skipped";
inline constexpr char blocks_heading[] = "blocks:\n     block     offset  addresses      count  stored  computed\n";
inline constexpr char block_line[] = "%10llu %10llu  0x%04X-0x%04X  %5zu    0x%02X      0x%02X%s\n";
inline constexpr char bad_block_mark[] = "  bad";
inline constexpr char load_map_heading[] = "load map:\n";
inline constexpr char range_line[] = "  0x%04X-0x%04X %8llu %-5s %7llu %s%s\n";
inline constexpr char filler_mark[] = "  ROM filler";
inline constexpr char wrap_note[] = "      longer than 64 KiB: it wraps past 0xFFFF over its own bytes\n";
inline constexpr char covers_note[] = "      covers 0x%04X-0x%04X of 0x%04X-0x%04X\n";
inline constexpr char filler_covers_note[] = "      the filler covers 0x%04X-0x%04X of your data (0x%04X-0x%04X)\n";
inline constexpr char picture_heading[] = "memory map, one cell for 64 addresses:\n";
inline constexpr char picture_legend[] =
    "  legend: . nothing loaded  # loaded once  * loaded more than once  F ROM filler\n";
inline constexpr char verdict_sound[] = "sound\n";
inline constexpr char verdict_problems[] = "%llu problem%s:\n";

// Problems; each line starts with "  offset %llu: ".
inline constexpr char problem_prefix[] = "  offset %llu: ";
inline constexpr char no_name_record[] = "not a block image: no name record (0x55) at the start\n";
inline constexpr char no_sync_byte[] = "not a block image: byte 0x%02X after the leader, not the sync byte 0xA5\n";
inline constexpr char leader_at_end[] = "not a block image: the file ends in the leader\n";
inline constexpr char no_name_after_sync[] = "not a block image: byte 0x%02X after the sync byte, not a name record\n";
inline constexpr char sync_at_end[] = "not a block image: the file ends after the sync byte\n";
inline constexpr char name_cut_short[] = "name record cut short by the end of the file (%llu of %llu bytes)\n";
inline constexpr char block_cut_short[] = "block %llu cut short by the end of the file (%llu of %llu bytes)\n";
inline constexpr char block_head_cut_short[] = "block %llu cut short by the end of the file (%llu byte)\n";
inline constexpr char end_cut_short[] = "end record cut short by the end of the file (%llu of %llu bytes)\n";
inline constexpr char bad_marker[] =
    "byte 0x%02X where a block or the end record must start (%llu byte%s skipped)\n";
inline constexpr char bad_checksum[] = "block %llu at 0x%04X: checksum 0x%02X, computed 0x%02X\n";
inline constexpr char no_end_record[] = "no end record\n";
inline constexpr char bytes_after_end[] = "%llu byte%s after the end record\n";

} // namespace romblk::dump
