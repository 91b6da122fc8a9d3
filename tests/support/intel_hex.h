// SPDX-License-Identifier: MIT
#pragma once

#include "image_format.h"

#include <string>
#include <vector>

namespace romblk_test {

// One Intel HEX record line with its checksum, ending in eol.
std::string hex_record_line(std::uint8_t type, std::uint16_t address, const bytes& data,
                            const std::string& eol = "\r\n");

// data as type 00 records of per_record bytes from start, then the end-of-file record.
std::string hex_file(const bytes& data, std::uint16_t start, std::size_t per_record, const std::string& eol = "\r\n");

// One character of each kind the digit classes tell apart from the digits:
// a letter after F, a character just before A, one between '9' and 'A', a
// space, a byte of 0x80 or above. The classes fold case, so 'g' and '`'
// fall where 'G' and '@' do.
inline constexpr char non_digits[] = {'G', '@', ':', ' ', '\xC6'};

// The sound type 00 record line of count bytes at address, once for every
// character position after its colon and every non-digit, that position
// holding the non-digit; each line ends in eol. A non-digit in the count,
// address, type or checksum also comes in the line that a check which
// missed it would take: the checksum (or, for one in the checksum, the
// address's low byte) made so that the pair holding the non-digit counts as
// 0 and all bytes add up to 0, and, in the count, cut short to the line of
// no data bytes that such a check would read.
std::vector<std::string> non_digit_sweep(std::size_t count, std::uint16_t address, const std::string& eol = "\n");

// text as UTF-16 with its byte-order mark, each byte one unit; a byte of
// 0x80 or more becomes a unit past ASCII, as an editor writes a letter.
bytes utf16(const std::string& text, bool little_endian);

// text n times over.
std::string repeat(const std::string& text, std::size_t n);

// A fixed pseudo-random byte pattern of n bytes.
bytes rom_pattern(std::size_t n);

} // namespace romblk_test
