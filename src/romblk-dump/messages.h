// SPDX-License-Identifier: MIT
// Every word romblk-dump says, its messages and its report's lines, and its
// exit statuses: the one place for all of them. Each text with values is
// formatted here, through the checked helper, from a literal.
#pragma once

#include "byte_io.h"
#include "text_format.h"

#include <cstdint>
#include <string>
#include <string_view>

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
  -b, --blocks       list every block: offset, addresses, count, checksums\n\
  -m, --map          draw the 64 KiB address space, one cell for 64 addresses\n\
  -c, --chips        each 4 KiB ROM chip's CRC-32 and SHA-1, known chips named\n\
      --compare=OTHER  compare the memory IMAGE loads with OTHER's, by address\n\
  -x, --hex=FILE     write the loaded bytes as Intel HEX\n\
  -o, --binary=FILE  write the loaded memory as a raw binary\n\
      --from=ADDR    start the binary at ADDR (hex with 0x, or decimal)\n\
      --to=ADDR      end the binary at ADDR, included\n\
      --fill=BYTE    the binary's byte where nothing is loaded (default 0xFF)\n\
  -q, --quiet        print nothing; the exit status tells\n\
      --help         show this help and exit\n\
      --version      show the version and exit\n\
\n\
FILE - is standard output; then the report is not printed, and problems\n\
go to standard error.  A FILE is replaced only when the run succeeds.\n\
\n\
Exit status: 0 the image is sound, 1 a problem was found, 2 trouble;\n\
with --compare 0 also means the same memory, and 1 that it differs.\n";

inline constexpr char try_help[] = "Try 'romblk-dump --help' for more information.\n";
inline constexpr char standard_input_name[] = "standard input";
inline constexpr char standard_output_name[] = "standard output";

namespace words {

// A string_view's length as printf's %.*s takes it.
inline int length(std::string_view text)
{
    return static_cast<int>(text.size());
}

inline const char* plural(std::uint64_t n)
{
    return n == 1 ? "" : "s";
}

inline unsigned long long wide(std::uint64_t n)
{
    return n;
}

} // namespace words

inline std::string version_text(std::string_view version)
{
    return formatted("romblk-dump (romblk) %.*s\n", words::length(version), version.data());
}

// Bad usage; a name exactly as given.
inline std::string unknown_option(std::string_view option)
{
    return formatted("romblk-dump: unknown option %.*s\n", words::length(option), option.data());
}
// possibilities: each candidate as '--name', spaced.
inline std::string ambiguous_option(std::string_view option, std::string_view possibilities)
{
    return formatted("romblk-dump: option '%.*s' is ambiguous; possibilities:%.*s\n", words::length(option),
                     option.data(), words::length(possibilities), possibilities.data());
}
inline std::string missing_value(std::string_view option)
{
    return formatted("romblk-dump: option %.*s needs a value\n", words::length(option), option.data());
}
inline std::string unwanted_value(std::string_view option)
{
    return formatted("romblk-dump: option %.*s takes no value\n", words::length(option), option.data());
}
inline std::string bad_address(std::string_view value)
{
    return formatted("romblk-dump: bad address %.*s (0 to 0xFFFF)\n", words::length(value), value.data());
}
inline std::string bad_fill(std::string_view value)
{
    return formatted("romblk-dump: bad fill byte %.*s (0 to 0xFF)\n", words::length(value), value.data());
}
inline std::string extra_operand(std::string_view operand)
{
    return formatted("romblk-dump: extra operand %.*s\n", words::length(operand), operand.data());
}
inline std::string from_above_to(unsigned from, unsigned to)
{
    return formatted("romblk-dump: --from 0x%04X is above --to 0x%04X\n", from, to);
}
inline std::string from_above_loaded(unsigned from, unsigned highest)
{
    return formatted("romblk-dump: --from 0x%04X is above the highest address loaded, 0x%04X\n", from, highest);
}
inline std::string to_below_loaded(unsigned to, unsigned lowest)
{
    return formatted("romblk-dump: --to 0x%04X is below the lowest address loaded, 0x%04X\n", to, lowest);
}
inline std::string from_with_nothing_loaded(unsigned from)
{
    return formatted("romblk-dump: --from 0x%04X selects nothing: the image loads no byte\n", from);
}
inline constexpr char compare_alone[] =
    "romblk-dump: --compare makes a report of its own; -b, -m, -x and -o do not go with it\n";
inline constexpr char both_standard_input[] = "romblk-dump: IMAGE and --compare cannot both read standard input\n";
inline constexpr char both_to_standard_output[] = "romblk-dump: -x and -o cannot both write to standard output\n";
inline constexpr char same_output_file[] = "romblk-dump: -x and -o name the same file\n";
inline constexpr char report_not_printed[] =
    "romblk-dump: -b, -m and -c show in the report, which is not printed when -x or -o writes to standard output\n";

// Trouble; a name as given, and the system's reason.
inline std::string cannot_read(std::string_view name, std::string_view reason)
{
    return formatted("romblk-dump: can't open %.*s for reading: %.*s\n", words::length(name), name.data(),
                     words::length(reason), reason.data());
}
inline std::string read_error(std::string_view name, std::string_view reason)
{
    return formatted("romblk-dump: read error on %.*s: %.*s\n", words::length(name), name.data(), words::length(reason),
                     reason.data());
}
inline std::string cannot_write(std::string_view name, std::string_view reason)
{
    return formatted("romblk-dump: can't open %.*s for writing: %.*s\n", words::length(name), name.data(),
                     words::length(reason), reason.data());
}
inline std::string write_error(std::string_view name, std::string_view reason)
{
    return formatted("romblk-dump: write error on %.*s: %.*s\n", words::length(name), name.data(),
                     words::length(reason), reason.data());
}
// A copy in place that failed part-way: the file is cut, its whole new content kept.
inline std::string new_content_kept(std::string_view name, std::string_view kept)
{
    return formatted("romblk-dump: %.*s was written only in part; its whole new content is in %.*s\n",
                     words::length(name), name.data(), words::length(kept), kept.data());
}
inline std::string waiting_for_lock(std::string_view name)
{
    return formatted("romblk-dump: waiting for another program to finish with %.*s\n", words::length(name),
                     name.data());
}
inline std::string report_store_error(std::string_view reason)
{
    return formatted("romblk-dump: can't keep the report in a temporary file: %.*s\n", words::length(reason),
                     reason.data());
}
inline std::string output_is_image(std::string_view name)
{
    return formatted("romblk-dump: %.*s is the image being read; not writing it.\n", words::length(name), name.data());
}
inline constexpr char out_of_memory[] = "romblk-dump: out of memory.\n";

// The report on standard output.
namespace report_words {

inline void summary(byte_sink& out, std::string_view file, std::uint64_t size, const std::uint64_t* leader_zeros,
                    std::string_view name, std::uint64_t blocks, std::string_view entry)
{
    const std::string leader =
        leader_zeros != nullptr
            ? formatted(", leader of %llu zero bytes and the sync byte skipped", words::wide(*leader_zeros))
            : std::string();
    put_formatted(out, "%.*s: %llu byte%s%s, name %.*s, %llu block%s, entry %.*s\n", words::length(file), file.data(),
                  words::wide(size), words::plural(size), leader.c_str(), words::length(name), name.data(),
                  words::wide(blocks), words::plural(blocks), words::length(entry), entry.data());
}
inline std::string entry(unsigned address)
{
    return formatted("0x%04X", address);
}
inline constexpr char none[] = "none";

inline constexpr char blocks_heading[] = "blocks:\n     block     offset  addresses      count  stored  computed\n";
inline void block_line(byte_sink& out, std::uint64_t number, std::uint64_t offset, unsigned first, unsigned last,
                       std::size_t count, unsigned stored, unsigned computed, bool sound)
{
    put_formatted(out, "%10llu %10llu  0x%04X-0x%04X  %5zu    0x%02X      0x%02X%s\n", words::wide(number),
                  words::wide(offset), first, last, count, stored, computed, sound ? "" : "  bad");
}

inline constexpr char load_map_heading[] = "load map:\n";
inline void range_line(byte_sink& out, unsigned first, unsigned last, std::uint64_t bytes, std::uint64_t blocks,
                       bool filler)
{
    put_formatted(out, "  0x%04X-0x%04X %8llu %-5s %7llu %s%s\n", first, last, words::wide(bytes),
                  bytes == 1 ? "byte" : "bytes", words::wide(blocks), blocks == 1 ? "block" : "blocks",
                  filler ? "  ROM filler" : "");
}
inline constexpr char wrap_note[] = "      longer than 64 KiB: it wraps past 0xFFFF over its own bytes\n";
inline void covers_note(byte_sink& out, unsigned first, unsigned last, unsigned earlier_first, unsigned earlier_last)
{
    put_formatted(out, "      covers 0x%04X-0x%04X of 0x%04X-0x%04X\n", first, last, earlier_first, earlier_last);
}
inline void filler_covers_note(byte_sink& out, unsigned first, unsigned last, unsigned earlier_first,
                               unsigned earlier_last)
{
    put_formatted(out, "      the filler covers 0x%04X-0x%04X of your data (0x%04X-0x%04X)\n", first, last,
                  earlier_first, earlier_last);
}

inline constexpr char chips_heading[] = "chips:\n";
inline void chip_line(byte_sink& out, unsigned first, unsigned last, std::uint32_t crc32, std::string_view sha1,
                      std::string_view what)
{
    put_formatted(out, "  0x%04X-0x%04X  crc32 %08x  sha1 %.*s  %.*s\n", first, last, crc32, words::length(sha1),
                  sha1.data(), words::length(what), what.data());
}
inline constexpr char no_known_chip[] = "no known chip";
inline std::string partly_loaded(std::size_t loaded, std::size_t size, unsigned fill)
{
    return formatted("%zu of %zu bytes loaded, the rest 0x%02X", loaded, size, fill);
}

inline constexpr char chip_same[] = "  same";
inline constexpr char chip_changed[] = "  changed";

inline constexpr char differences_heading[] = "differences:\n";
// A run of up to 16 bytes shows each image's bytes, -- where one loads none.
inline void difference_line(byte_sink& out, unsigned first, unsigned last, std::uint64_t bytes, std::string_view shown)
{
    put_formatted(out, "  0x%04X-0x%04X %8llu %-5s%.*s\n", first, last, words::wide(bytes),
                  bytes == 1 ? "byte" : "bytes", words::length(shown), shown.data());
}
inline constexpr char same_memory[] = "same memory\n";
inline void memory_differs(byte_sink& out, std::uint64_t bytes, std::uint64_t runs)
{
    put_formatted(out, "%llu %s in %llu %s\n", words::wide(bytes), bytes == 1 ? "byte differs" : "bytes differ",
                  words::wide(runs), runs == 1 ? "run" : "runs");
}

inline constexpr char picture_heading[] = "memory map, one cell for 64 addresses:\n";
inline std::string picture_row_label(unsigned address)
{
    return formatted("  0x%04X ", address);
}
inline constexpr char picture_legend[] =
    "  legend: . nothing loaded  # loaded once  * loaded more than once  F ROM filler\n";

inline constexpr char verdict_sound[] = "sound\n";
inline void verdict_problems(byte_sink& out, std::uint64_t problems)
{
    put_formatted(out, "%llu problem%s:\n", words::wide(problems), words::plural(problems));
}

// Problems; each line starts with the offset.
inline void problem_offset(byte_sink& out, std::uint64_t offset)
{
    put_formatted(out, "  offset %llu: ", words::wide(offset));
}
inline constexpr char no_name_record[] = "not a block image: no name record (0x55) at the start\n";
inline void no_sync_byte(byte_sink& out, unsigned byte)
{
    put_formatted(out, "not a block image: byte 0x%02X after the leader, not the sync byte 0xA5\n", byte);
}
inline constexpr char leader_at_end[] = "not a block image: the file ends in the leader\n";
inline void no_name_after_sync(byte_sink& out, unsigned byte)
{
    put_formatted(out, "not a block image: byte 0x%02X after the sync byte, not a name record\n", byte);
}
inline constexpr char sync_at_end[] = "not a block image: the file ends after the sync byte\n";
inline void name_cut_short(byte_sink& out, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "name record cut short by the end of the file (%llu of %llu bytes)\n", words::wide(count),
                  words::wide(needed));
}
inline void block_cut_short(byte_sink& out, std::uint64_t block, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "block %llu cut short by the end of the file (%llu of %llu bytes)\n", words::wide(block),
                  words::wide(count), words::wide(needed));
}
inline void block_head_cut_short(byte_sink& out, std::uint64_t block, std::uint64_t count)
{
    put_formatted(out, "block %llu cut short by the end of the file (%llu byte%s)\n", words::wide(block),
                  words::wide(count), words::plural(count));
}
inline void end_cut_short(byte_sink& out, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "end record cut short by the end of the file (%llu of %llu bytes)\n", words::wide(count),
                  words::wide(needed));
}
inline void bad_marker(byte_sink& out, unsigned byte, std::uint64_t skipped)
{
    put_formatted(out, "byte 0x%02X where a block or the end record must start (%llu byte%s skipped)\n", byte,
                  words::wide(skipped), words::plural(skipped));
}
inline void bad_checksum(byte_sink& out, std::uint64_t block, unsigned address, unsigned stored, unsigned computed)
{
    put_formatted(out, "block %llu at 0x%04X: checksum 0x%02X, computed 0x%02X\n", words::wide(block), address, stored,
                  computed);
}
inline constexpr char no_end_record[] = "no end record\n";
inline void bytes_after_end(byte_sink& out, std::uint64_t count)
{
    put_formatted(out, "%llu byte%s after the end record\n", words::wide(count), words::plural(count));
}

} // namespace report_words

} // namespace romblk::dump
