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

} // namespace
