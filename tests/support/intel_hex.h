// SPDX-License-Identifier: MIT
#pragma once

#include "image_format.h"

#include <string>

namespace romblk_test {

// One Intel HEX record line with its checksum, ending in eol.
std::string hex_record_line(std::uint8_t type, std::uint16_t address, const bytes& data,
                            const std::string& eol = "\r\n");

// data as type 00 records of per_record bytes from start, then the end-of-file record.
std::string hex_file(const bytes& data, std::uint16_t start, std::size_t per_record, const std::string& eol = "\r\n");

// text n times over.
std::string repeat(const std::string& text, std::size_t n);

// A fixed pseudo-random byte pattern of n bytes.
bytes rom_pattern(std::size_t n);

} // namespace romblk_test
