// SPDX-License-Identifier: MIT
// The checked formatting: lines of any length made whole.
#include "memory_io.h"
#include "text_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Lines past what fits on the stack are made whole all the same.
TEST(text_format, lines_of_any_length_are_whole)
{
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{254}, std::size_t{255}, std::size_t{256}, std::size_t{4000}}) {
        const std::string name(length, 'n');
        EXPECT_EQ(romblk::formatted("[%s]", name.c_str()), "[" + name + "]");
        romblk_test::memory_sink out;
        romblk::put_formatted(out, "%s|%d", name.c_str(), 7);
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), name + "|7");
    }
}

// The fixed layout gives what printf gives for the same pieces, at the
// widths' edges and past them.
TEST(text_format, a_fixed_line_is_what_printf_makes)
{
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{0xFFFF},
                                      std::uint64_t{99999999}, std::uint64_t{100000000}, UINT64_MAX}) {
        const auto wide = static_cast<unsigned long long>(value);
        const auto low = static_cast<unsigned>(value & 0xFFFFU);
        romblk::fixed_line line;
        line.number(value, 8).text("|").number(value).text("|").hex(low, 4).text("|").hex(value & 0xFF, 2);
        line.text("|").left(value == 1 ? "byte" : "bytes", 7).text("|");
        EXPECT_EQ(std::string(line.view()),
                  romblk::formatted("%8llu|%llu|%04X|%02X|%-7s|", wide, wide, low, static_cast<unsigned>(value & 0xFF),
                                    value == 1 ? "byte" : "bytes"))
            << value;
    }
    // A line past its room is cut, never written past.
    romblk::fixed_line long_line;
    long_line.text(std::string(300, 'x')).number(12345, 10);
    EXPECT_EQ(long_line.view(), std::string(256, 'x'));
}

} // namespace
