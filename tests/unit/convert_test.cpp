// SPDX-License-Identifier: MIT
#include "convert.h"
#include "image_format.h"
#include "records.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using romblk_test::four_crlf;
using romblk_test::bad_crlf;

using romblk_test::block;
using romblk_test::from_string;

struct read_failure_case {
    const char* name;
    std::string input;
    // Bytes a read hands out, and the read that fails (1 for the first).
    std::size_t piece;
    std::size_t fail_at;
    romblk::input_end end;
    std::vector<block> blocks;
    std::string warnings;
};


TEST(convert, a_read_error_ends_the_pass_after_the_lines_read_before_it)
{
    const read_failure_case cases[] = {
        {"first_read", four_crlf, 64, 1, romblk::input_end::read_error, {}, ""},
        {"second_read",
         bad_crlf + four_crlf + bad_crlf,
         36,
         2,
         romblk::input_end::read_error,
         {{0x0010, {0x55}}, {0, {1, 2, 3, 4}}},
         "warning: checksum error on line 1\n"},
        {"later_read_drops_the_piece_being_read",
         four_crlf + four_crlf + four_crlf,
         25,
         3,
         romblk::input_end::read_error,
         {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}},
         ""},
        {"failing_read_after_one_that_began_with_lf", "\n:0100100055AA", 100, 2, romblk::input_end::read_error, {}, ""},
        {"ctrl_z_before_the_failing_read",
         four_crlf + "\x1A" + bad_crlf,
         22,
         2,
         romblk::input_end::complete,
         {{0, {1, 2, 3, 4}}},
         ""},
        {"end_of_input_before_the_failing_read",
         four_crlf + ":0100100055AA",
         100,
         3,
         romblk::input_end::complete,
         {{0, {1, 2, 3, 4}}, {0x0010, {0x55}}},
         "warning: checksum error on line 2\n"},
    };
    for (const auto& c : cases) {
        const auto input = from_string(c.input);
        romblk_test::memory_source source(input, c.piece, c.fail_at);
        romblk_test::memory_sink image;
        romblk_test::memory_sink warnings;
        EXPECT_EQ(romblk_test::convert(source, image, warnings), c.end) << c.name;
        EXPECT_EQ(image.bytes, romblk_test::build_image(romblk_test::with_filler(c.blocks))) << c.name;
        EXPECT_EQ(std::string(warnings.bytes.begin(), warnings.bytes.end()), c.warnings) << c.name;
        // Nothing is read after the input has ended or failed.
        EXPECT_LE(source.reads(), c.fail_at) << c.name;
    }
}

} // namespace
