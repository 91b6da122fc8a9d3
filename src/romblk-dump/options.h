// SPDX-License-Identifier: MIT
// romblk-dump's command line as plain data, GNU style: short options that
// bundle, long ones with = or the next argument and abbreviated where that
// is unambiguous, -- and - as usual.
#pragma once

#include "format.h"
#include "host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace romblk::dump {

// A file on the command line: a standard stream ("-") or a named file, and
// how messages show it.
struct operand {
    host::argument name;
    bool standard = false;
    std::string shown;
};

// The operand for an argument, "-" being the stream standard_name names.
operand operand_of(const host::argument& arg, std::string_view standard_name);

struct options {
    operand image;
    bool blocks = false;
    bool map = false;
    bool chips = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::optional<operand> hex_file;
    std::optional<operand> binary_file;
    // The loaded memory as Intel HEX by address, for other tools.
    std::optional<operand> memory_hex_file;
    // MAME's chip files of the memory, in this folder's machine folder.
    std::optional<operand> mame_folder;
    // The machine of the chip files, --mame's and --compare-rom's.
    std::string machine = "trs80l2";
    bool machine_given = false;
    // The other image of a comparison, or the ROM (a binary or a folder
    // of chip files) of one.
    std::optional<operand> compare;
    std::optional<operand> compare_rom;
    std::optional<std::uint16_t> from;
    std::optional<std::uint16_t> to;
    std::uint8_t fill = 0xFF;
};

// The output files, each with the option that names it in messages: -x,
// -o and --memory-hex, in that order.
inline constexpr std::size_t output_count = 3;
struct output_option {
    std::string_view option;
    std::optional<operand>* file;
};
struct const_output_option {
    std::string_view option;
    const std::optional<operand>* file;
};
std::array<output_option, output_count> output_files(options& chosen);
std::array<const_output_option, output_count> output_files(const options& chosen);

struct parsed_options {
    options chosen;
    // Empty when the command line is good; else the message that says why.
    std::string error;
};

parsed_options parse_options(std::span<const host::argument> args);

// A number in hexadecimal after 0x or 0X, else in decimal, from 0 to largest.
std::optional<unsigned> parse_number(std::string_view text, unsigned largest);

} // namespace romblk::dump
