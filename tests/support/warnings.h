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

} // namespace romblk_test
