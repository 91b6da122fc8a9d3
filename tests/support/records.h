// SPDX-License-Identifier: MIT
#pragma once

// The record lines the tests share, each named with its line end.

#include <string>

namespace romblk_test {

// 01 02 03 04 at 0x0000, a sound record.
inline const std::string four_record = ":0400000001020304F2";
inline const std::string four_crlf = four_record + "\r\n";
// 0x55 at 0x0010, whose bytes add up to 0x10: a checksum warning.
inline const std::string bad_crlf = ":0100100055AA\r\n";
inline const std::string end_of_file_crlf = ":00000001FF\r\n";

} // namespace romblk_test
