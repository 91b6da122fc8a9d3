// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace romblk_test {

// Whether text is nothing but warning lines of the input pass, each naming
// a record number.
bool only_warning_lines(const std::string& text);

} // namespace romblk_test
