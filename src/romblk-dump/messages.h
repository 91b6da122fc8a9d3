// SPDX-License-Identifier: MIT
// Every message romblk-dump says, and its exit statuses: the one place for
// both. Each text with values is formatted here, through the checked
// helper, from a literal. The report's line layouts are report_layout.h's.
#pragma once

#include "binary_writer.h"
#include "known_chips.h"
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
      --compare-rom=ROM  compare it with a ROM binary loaded at --from, or\n\
                     with the chip files in the folder ROM\n\
  -x, --hex=FILE     write the loaded bytes as Intel HEX\n\
  -o, --binary=FILE  write the loaded memory as a raw binary\n\
      --memory-hex=FILE  write the loaded memory as Intel HEX, each address\n\
                     once, for other tools (-x: the image again through romblk)\n\
      --mame=DIR     write MAME's chip files of the memory into DIR/MACHINE\n\
      --machine=NAME  the MAME machine of --mame and --compare-rom (default\n\
                     trs80l2); a wrong NAME lists the known ones\n\
      --from=ADDR    start the binary, or --compare-rom's ROM, at ADDR (hex\n\
                     with 0x, or decimal)\n\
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
// Why a binary's range selects nothing, or empty where it selects some.
// A range with a fault still holds the addresses given and the loaded
// bound they pass, which the message names.
inline std::string range_refused(const binary_range& range)
{
    switch (range.fault) {
    case range_fault::none:
        break;
    case range_fault::nothing_loaded:
        return from_with_nothing_loaded(range.first);
    case range_fault::from_above_loaded:
        return from_above_loaded(range.first, range.last);
    case range_fault::to_below_loaded:
        return to_below_loaded(range.last, range.first);
    }
    return {};
}
// option: --compare or --compare-rom.
inline std::string compare_alone(std::string_view option)
{
    return formatted("romblk-dump: %.*s makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not "
                     "go with it\n",
                     words::length(option), option.data());
}
inline std::string both_standard_input(std::string_view option)
{
    return formatted("romblk-dump: IMAGE and %.*s cannot both read standard input\n", words::length(option),
                     option.data());
}
inline constexpr char compare_twice[] = "romblk-dump: --compare and --compare-rom do not go together\n";
inline std::string unknown_machine(std::string_view name, std::string_view known)
{
    return formatted("romblk-dump: unknown machine %.*s (known: %.*s)\n", words::length(name), name.data(),
                     words::length(known), known.data());
}
inline constexpr char machine_alone[] = "romblk-dump: --machine names the chip files of --mame or --compare-rom, "
                                        "and neither is given\n";
inline constexpr char mame_not_standard_output[] =
    "romblk-dump: --mame writes files into a folder, not to standard output\n";
// Two outputs, by their options: -x, -o or --memory-hex.
inline std::string both_to_standard_output(std::string_view a, std::string_view b)
{
    return formatted("romblk-dump: %.*s and %.*s cannot both write to standard output\n", words::length(a), a.data(),
                     words::length(b), b.data());
}
inline std::string same_output_file(std::string_view a, std::string_view b)
{
    return formatted("romblk-dump: %.*s and %.*s name the same file\n", words::length(a), a.data(), words::length(b),
                     b.data());
}
inline constexpr char report_not_printed[] = "romblk-dump: -b, -m and -c show in the report, which is not printed "
                                             "when -x, -o or --memory-hex writes to standard output\n";

// Trouble; a name as given, and the system's reason: what failed, before
// and after the name, then the reason.
inline std::string with_reason(std::string_view before, std::string_view name, std::string_view after,
                               std::string_view reason)
{
    return formatted("romblk-dump: %.*s%.*s%.*s: %.*s\n", words::length(before), before.data(), words::length(name),
                     name.data(), words::length(after), after.data(), words::length(reason), reason.data());
}
inline std::string cannot_read(std::string_view name, std::string_view reason)
{
    return with_reason("can't open ", name, " for reading", reason);
}
inline std::string read_error(std::string_view name, std::string_view reason)
{
    return with_reason("read error on ", name, "", reason);
}
inline std::string image_changed(std::string_view name)
{
    return formatted("romblk-dump: %.*s changed while it was read; its report is not of one file\n",
                     words::length(name), name.data());
}
inline std::string cannot_write(std::string_view name, std::string_view reason)
{
    return with_reason("can't open ", name, " for writing", reason);
}
inline std::string write_error(std::string_view name, std::string_view reason)
{
    return with_reason("write error on ", name, "", reason);
}
// A copy in place that failed part-way and could not put the old content
// back: both contents stay, named.
inline std::string contents_kept(std::string_view name, std::string_view old_content, std::string_view new_content)
{
    return formatted("romblk-dump: %.*s was written only in part; its old content is in %.*s, its whole new "
                     "content in %.*s\n",
                     words::length(name), name.data(), words::length(old_content), old_content.data(),
                     words::length(new_content), new_content.data());
}
// A temporary file of a copy in place, named by its folder.
inline std::string cannot_make_temporary(std::string_view folder, std::string_view reason)
{
    return with_reason("can't make a temporary file in ", folder, "", reason);
}
inline std::string temporary_write_error(std::string_view folder, std::string_view reason)
{
    return with_reason("write error on a temporary file in ", folder, "", reason);
}
inline std::string waiting_for_lock(std::string_view name)
{
    return formatted("romblk-dump: waiting for another program to finish with %.*s\n", words::length(name),
                     name.data());
}
inline std::string report_store_error(std::string_view reason)
{
    return with_reason("can't keep the report in a temporary file", "", "", reason);
}
inline std::string output_is_image(std::string_view name)
{
    return formatted("romblk-dump: %.*s is the image being read; not writing it.\n", words::length(name), name.data());
}
inline std::string cannot_make_folder(std::string_view name, std::string_view reason)
{
    return with_reason("can't make the folder ", name, "", reason);
}
// A ROM binary loaded at from, past the address space.
inline std::string rom_past_end(std::string_view name, unsigned from)
{
    return formatted("romblk-dump: %.*s runs past 0xFFFF when loaded at 0x%04X\n", words::length(name), name.data(),
                     from);
}
// An empty ROM binary would compare the same with any image.
inline std::string rom_empty(std::string_view name)
{
    return formatted("romblk-dump: %.*s is empty: no ROM to compare with\n", words::length(name), name.data());
}
inline std::string chip_file_size(std::string_view name, std::uint64_t size, std::string_view machine, unsigned wanted)
{
    return formatted("romblk-dump: %.*s holds %llu byte%s, not the %u of %.*s's chip\n", words::length(name),
                     name.data(), words::wide(size), words::plural(size), wanted, words::length(machine),
                     machine.data());
}

// What --mame says of the files it wrote: a chip partly loaded, by its
// file's name, and the files of the machine's set that no image gives.
inline std::string chip_partly_loaded(std::string_view file, std::size_t loaded, std::size_t size, unsigned fill)
{
    return formatted("romblk-dump: %.*s: %zu of %zu bytes loaded, the rest 0x%02X\n", words::length(file), file.data(),
                     loaded, size, fill);
}
// Empty for a machine that needs nothing more.
inline std::string machine_also_needs(const known_machine& machine, std::string_view folder)
{
    std::string files;
    for (std::size_t i = 0; i < machine.needed_count; ++i) {
        files += i == 0 ? "" : i + 1 == machine.needed_count ? " and " : ", ";
        files += machine.needed[i];
    }
    if (files.empty()) {
        return files;
    }
    return formatted("romblk-dump: %s also needs %s in %.*s, from your own MAME set\n", machine.name, files.c_str(),
                     words::length(folder), folder.data());
}

inline constexpr char out_of_memory[] = "romblk-dump: out of memory.\n";

} // namespace romblk::dump
