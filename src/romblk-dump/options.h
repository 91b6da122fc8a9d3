// SPDX-License-Identifier: MIT
// romblk-dump's command line as plain data, GNU style: short options that
// bundle, long ones with = or the next argument, -- and - as usual.
#pragma once

#include "format.h"
#include "host.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace romblk::dump {

struct options {
    // The image; "-" for standard input.
    host::argument image{image_file_name, image_file_name};
    bool blocks = false;
    bool map = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::optional<host::argument> hex_file;
    std::optional<host::argument> binary_file;
    std::optional<std::uint16_t> from;
    std::optional<std::uint16_t> to;
    std::uint8_t fill = 0xFF;
};

struct parsed_options {
    options chosen;
    // Empty when the command line is good; else the message that says why.
    std::string error;
};

parsed_options parse_options(std::span<const host::argument> args);

// Whether an output or the image is the standard stream.
inline bool is_standard_stream(const host::argument& name)
{
    return name.shown == "-";
}

} // namespace romblk::dump
