// SPDX-License-Identifier: MIT
#include "warnings.h"

#include <cstdio>

namespace romblk_test {

// Builds the warning lines that tests expect from romblk, and checks whether a text holds input
// pass warnings alone. Each builder ends its line with a newline, so results can be joined and
// compared with program output as they are. only_warning_lines spells out the same two beginnings
// as the checksum and address builders, so a change of wording has to be made in both places.
std::string checksum_warning(std::uint64_t record)
{
    return "warning: checksum error on line " + std::to_string(record) + "\n";
}

std::string address_warning(std::uint64_t record)
{
    return "warning: extended address ignored on line " + std::to_string(record) + "\n";
}

std::string no_record_warning(const std::string& file, const std::string& hint)
{
    return "warning: no record in " + file + (hint.empty() ? "" : " (" + hint + ")") +
           "; the image holds the ROM filler alone\n";
}

std::string filler_warning(unsigned first, unsigned last)
{
    // Two four-digit addresses make a line of 58 characters, well inside the buffer.
    char line[80];
    std::snprintf(line, sizeof line, "warning: the ROM filler covers 0x%04X-0x%04X of the input\n", first, last);
    return line;
}

std::string filler_warnings_every_other_address()
{
    std::string text;
    // Gives 1024 lines, the last for 0x37FE, each with the same address at both ends.
    for (unsigned address = 0x3000; address < 0x3800; address += 2) {
        text += filler_warning(address, address);
    }
    return text;
}

bool only_warning_lines(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // A last line without its newline is refused, while an empty text passes.
        if (end == std::string::npos) {
            return false;
        }
        const std::string line = text.substr(at, end - at);
        const std::string number = line.substr(line.find_last_of(' ') + 1);
        const bool known = line.starts_with("warning: checksum error on line ") ||
                           line.starts_with("warning: extended address ignored on line ");
        if (!known || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

} // namespace romblk_test
