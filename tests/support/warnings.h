// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace romblk_test {

// Whether text is nothing but warning lines of the input pass, each naming
// a record number.
bool only_warning_lines(const std::string& text);

// The warning line for a record whose bytes do not add up to 0.
std::string checksum_warning(std::uint64_t record);
// The warning line for an extended address record with a base other than 0.
std::string address_warning(std::uint64_t record);

// romblk's word for a file without a record, with the hint in its brackets
// ("it is empty"), or none where hint is empty.
std::string no_record_warning(const std::string& file, const std::string& hint = "");
// romblk's word for the input's bytes on first to last under the filler.
std::string filler_warning(unsigned first, unsigned last);
// The filler's words for an input that placed a byte on every other
// address, from 0x3000 on.
std::string filler_warnings_every_other_address();

} // namespace romblk_test
