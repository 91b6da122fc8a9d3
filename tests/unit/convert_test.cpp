// SPDX-License-Identifier: MIT
#include "convert.h"
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "records.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>

namespace {

using romblk_test::bad_crlf;
using romblk_test::four_crlf;

using romblk_test::block;
using romblk_test::from_string;

// One pass over an input that comes in pieces and may fail part way, with the end state, blocks
// and warnings it must leave. The blocks are listed without the filler, which the test adds.
struct read_failure_case {
    const char* name;
    std::string input;
    // Bytes a read hands out, and the read that fails (1 for the first).
    std::size_t piece;
    // A number past the last read the pass needs means that the failure is never met, and the case
    // then expects a complete end.
    std::size_t fail_at;
    romblk::input_end end;
    std::vector<block> blocks;
    std::string warnings;
};

TEST(convert, a_read_error_ends_the_pass_after_the_lines_read_before_it)
{
    // A four-byte record is 19 characters, 21 with CR LF; a one-byte record is 13, or 15. So one
    // read of 36 ends right after the second line, and two reads of 25 give 50 bytes: two whole
    // lines and 8 bytes of a third, which are dropped. An unfinished last line is dropped when the
    // next read fails but counts as a line when the input simply ends, which is why the same
    // record gives a block and a warning only in the last case.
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
        EXPECT_EQ(romblk_test::convert(source, image, warnings).end, c.end) << c.name;
        // The filler is expected after a read error too, even when no record came before it: a
        // failed pass still leaves a whole image of what it had read.
        EXPECT_EQ(image.bytes, romblk_test::build_image(romblk_test::with_filler(c.blocks))) << c.name;
        EXPECT_EQ(std::string(warnings.bytes.begin(), warnings.bytes.end()), c.warnings) << c.name;
        // Nothing is read after the input has ended or failed.
        EXPECT_LE(source.reads(), c.fail_at) << c.name;
    }
}

// Runs one conversion with no failing read and hands back all three results: the image by value,
// the warnings and the counts through the references. The warnings sink gathers bytes, so a caller
// that compares runs passes a new one each time.
romblk_test::memory_sink convert_whole(const std::vector<std::uint8_t>& input, std::size_t piece,
                                       romblk_test::memory_sink& warnings, romblk::conversion& done)
{
    romblk_test::memory_source source(input, piece);
    romblk_test::memory_sink image;
    done = romblk_test::convert(source, image, warnings);
    return image;
}

// A mark says how the rest is read; the text it carries gives the image,
// the warnings and the record count of the same text in ASCII, however the
// reads cut the mark and the units.
TEST(convert, the_same_text_in_any_encoding_gives_the_same_conversion)
{
    // A comment with a letter past ASCII, a record with a bad checksum, a
    // line with a hex letter past ASCII in its digits, and a CR in a record.
    std::string text = "; caf\xE9\r\n";
    for (const std::string& line : {four_crlf, bad_crlf,
                                    std::string(":01002000\xB5"
                                                "00DF\r\n"),
                                    std::string(":0200300\r0AABB79\r\n"), std::string(":00000001FF\r\n")}) {
        text += line;
    }
    romblk_test::memory_sink ascii_warnings;
    romblk::conversion ascii{};
    const auto ascii_image = convert_whole(from_string(text), SIZE_MAX, ascii_warnings, ascii);
    ASSERT_EQ(ascii.records, 5U);
    ASSERT_FALSE(ascii_warnings.bytes.empty());
    auto with_bom = from_string("\xEF\xBB\xBF" + text);
    auto little = romblk_test::utf16(text, true);
    auto big = romblk_test::utf16(text, false);
    // A last odd byte of UTF-16 is no character.
    auto little_odd = little;
    little_odd.push_back(':');
    // UTF-16 without a mark is told by its first two characters.
    const std::vector<std::uint8_t> little_unmarked(little.begin() + 2, little.end());
    const std::vector<std::uint8_t> big_unmarked(big.begin() + 2, big.end());
    const std::pair<const char*, std::vector<std::uint8_t>> inputs[] = {
        {"utf8_mark", with_bom},
        {"utf16_little", little},
        {"utf16_big", big},
        {"utf16_odd_byte", little_odd},
        {"utf16_little_without_a_mark", little_unmarked},
        {"utf16_big_without_a_mark", big_unmarked}};
    for (const auto& [name, input] : inputs) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, SIZE_MAX}) {
            romblk_test::memory_sink warnings;
            romblk::conversion done{};
            const auto image = convert_whole(input, piece, warnings, done);
            EXPECT_EQ(image.bytes, ascii_image.bytes) << name << " in reads of " << piece;
            EXPECT_EQ(warnings.bytes, ascii_warnings.bytes) << name << " in reads of " << piece;
            EXPECT_EQ(done.records, ascii.records) << name << " in reads of " << piece;
        }
    }
    // Two files joined, each with its mark, read as the two texts joined.
    romblk_test::memory_sink twice_warnings;
    romblk::conversion twice{};
    const auto twice_image = convert_whole(from_string(text + text), SIZE_MAX, twice_warnings, twice);
    auto little_twice = little;
    little_twice.insert(little_twice.end(), little.begin(), little.end());
    auto big_twice = big;
    big_twice.insert(big_twice.end(), big.begin(), big.end());
    const std::pair<const char*, std::vector<std::uint8_t>> joined[] = {
        {"utf8_joined", from_string("\xEF\xBB\xBF" + text + "\xEF\xBB\xBF" + text)},
        {"utf16_little_joined", little_twice},
        {"utf16_big_joined", big_twice}};
    for (const auto& [name, input] : joined) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
            romblk_test::memory_sink warnings;
            romblk::conversion done{};
            const auto image = convert_whole(input, piece, warnings, done);
            EXPECT_EQ(image.bytes, twice_image.bytes) << name << " in reads of " << piece;
            EXPECT_EQ(done.records, twice.records) << name << " in reads of " << piece;
        }
    }
}

// A UTF-16 unit past 0xFF is no ASCII character, whatever its low byte:
// U+0131 where a record's digit stands reads as '?' does, never as '1'.
TEST(convert, a_utf16_unit_past_0xff_reads_as_no_digit)
{
    const std::string ascii_text = ":?100000041BE\r\n";
    romblk_test::memory_sink ascii_warnings;
    romblk::conversion ascii{};
    const auto ascii_image = convert_whole(from_string(ascii_text), SIZE_MAX, ascii_warnings, ascii);
    ASSERT_EQ(ascii.records, 1U);
    for (const bool little : {true, false}) {
        std::vector<std::uint8_t> input =
            little ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
        for (const char c : ascii_text) {
            const std::uint16_t unit = c == '?' ? 0x0131 : static_cast<std::uint8_t>(c);
            const auto low = static_cast<std::uint8_t>(unit & 0xFFU);
            const auto high = static_cast<std::uint8_t>(unit >> 8U);
            input.insert(input.end(), {little ? low : high, little ? high : low});
        }
        romblk_test::memory_sink warnings;
        romblk::conversion done{};
        const auto image = convert_whole(input, SIZE_MAX, warnings, done);
        EXPECT_EQ(image.bytes, ascii_image.bytes) << (little ? "little" : "big");
        EXPECT_EQ(warnings.bytes, ascii_warnings.bytes) << (little ? "little" : "big");
    }
}

// A file that ends inside what might be a mark ends there: the pass
// finishes, with no record.
TEST(convert, an_input_that_ends_inside_a_mark_ends)
{
    for (const std::string& input :
         {std::string("\xEF"), std::string("\xEF\xBB"), std::string("\xFE"), std::string("\xFF")}) {
        for (const std::size_t piece : {std::size_t{1}, SIZE_MAX}) {
            romblk_test::memory_sink warnings;
            romblk::conversion done{};
            convert_whole(from_string(input), piece, warnings, done);
            EXPECT_EQ(done.records, 0U) << testing::PrintToString(input) << " in reads of " << piece;
        }
    }
}

// Bytes that only begin like a mark, or a mark that is not at a line's start,
// are text as they stand.
TEST(convert, a_mark_counts_only_at_a_lines_start_and_whole)
{
    const struct {
        const char* name;
        std::string input;
        std::uint64_t records;
        bool any_byte;
    } cases[] = {
        {"utf8_mark_alone", "\xEF\xBB\xBF", 0, false},
        {"utf16_mark_alone", "\xFF\xFE", 0, false},
        {"utf16_mark_and_an_odd_byte", "\xFE\xFF:", 0, false},
        {"half_a_utf8_mark", "\xEF\xBB" + four_crlf, 0, true},
        {"a_mark_at_a_lines_start", four_crlf + "\xEF\xBB\xBF" + four_crlf, 2, true},
        {"a_mark_inside_a_line", four_crlf + " \xEF\xBB\xBF" + four_crlf, 1, true},
        {"a_mark_after_a_cut_piece", std::string(1023, ' ') + "\xEF\xBB\xBF" + four_crlf, 0, true},
        // After a cut, records that follow end the piece's line: the next starts one.
        {"a_mark_after_records_after_a_cut", std::string(1023, ' ') + four_crlf + "\xEF\xBB\xBF" + four_crlf, 2, true},
        {"ctrl_z_after_the_mark", "\xEF\xBB\xBF\x1A" + four_crlf, 0, false},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, SIZE_MAX}) {
            romblk_test::memory_sink warnings;
            romblk::conversion done{};
            convert_whole(from_string(c.input), piece, warnings, done);
            EXPECT_EQ(done.records, c.records) << c.name;
            EXPECT_EQ(done.signs.any_byte, c.any_byte) << c.name;
        }
    }
}

// What a file without a record shows of itself, and the input's bytes
// that the filler covers, run by run.
TEST(convert, signs_of_the_text_and_the_bytes_under_the_filler)
{
    using romblk_test::hex_record_line;
    const struct {
        const char* name;
        std::string input;
        std::optional<std::uint64_t> nul_offset;
        bool s_record_line;
        std::vector<std::pair<unsigned, unsigned>> under_filler;
    } cases[] = {
        {"s_records", "S00600004844521B\r\nS1070000010203F2\r\nS9030000FC\r\n", {}, true, {}},
        {"s_record_after_white_space", "  S5030001FB\n", {}, true, {}},
        {"s_with_a_non_digit_in_it", "S1070000010203G2\n", {}, false, {}},
        {"s_without_digits", "S1\n", {}, false, {}},
        // The type is one digit, 0 to 9, the rest hex digits of either case,
        // to the line's end; any line of them counts.
        {"s_the_shortest_line", "S12", {}, true, {}},
        {"s_of_type_0", "S0030000FC", {}, true, {}},
        {"s_of_type_9", "S9030000FC", {}, true, {}},
        {"s_lower_case_digits", "S10f", {}, true, {}},
        {"s_upper_case_digits", "S10A", {}, true, {}},
        {"s_a_non_digit_last", "S10G", {}, false, {}},
        {"s_a_type_below_0", "S-12", {}, false, {}},
        {"s_a_type_just_below_0", "S/12", {}, false, {}},
        {"s_a_type_just_above_9", "S:12", {}, false, {}},
        {"s_a_letter_as_type", "SA1", {}, false, {}},
        {"s_a_letter_as_type_after_a_blank", " SA1", {}, false, {}},
        {"s_any_line_counts", "S10A\nxyz\n", {}, true, {}},
        {"a_nul_byte", std::string("ab\0cd\n", 6), 2, false, {}},
        {"a_nul_after_records_counts_too",
         std::string(four_crlf).append("\0\nS9030000FC\n", 14),
         std::string(four_crlf).size(),
         false,
         {}},
        // A binary's LF then 0x3A (LD A,(nn)) makes a record of its NUL bytes.
        {"a_nul_inside_a_record_line", std::string("\x06\x0a\x3a\x00\x40\x18\xfe", 7), 3, false, {}},
        {"offsets_count_the_utf8_mark",
         std::string("\xEF\xBB\xBF"
                     "ab\0",
                     6),
         5,
         false,
         {}},
        {"offsets_count_utf16_units_and_the_mark",
         std::string("\xFF\xFE"
                     "a\0b\0\0\0",
                     8),
         6,
         false,
         {}},
        {"unmarked_utf16_big_endian", std::string("\0:\0x\0\0", 6), 4, false, {}},
        // Only two characters each beside a 0x00 make UTF-16: one is a NUL in text.
        {"one_character_beside_a_nul_is_no_utf16", std::string("a\0bc\n", 5), 1, false, {}},
        {"a_nul_unit_in_a_later_read",
         std::string("\xFF\xFE"
                     "a\0b\0c\0d\0e\0\0\0",
                     14),
         12,
         false,
         {}},
        {"bytes_at_3000", hex_record_line(0, 0x3000, {1, 2}), {}, false, {{0x3000, 0x3001}}},
        {"the_last_filler_byte", hex_record_line(0, 0x37FF, {1, 2}), {}, false, {{0x37FF, 0x37FF}}},
        {"across_2fff", hex_record_line(0, 0x2FFE, {1, 2, 3, 4}), {}, false, {{0x3000, 0x3001}}},
        {"two_runs_and_a_block_still_gathered",
         hex_record_line(0, 0x3100, {1}) + hex_record_line(0, 0x3010, {1}) + hex_record_line(0, 0x3011, {2}),
         {},
         false,
         {{0x3010, 0x3011}, {0x3100, 0x3100}}},
        {"a_run_past_0xffff_is_nowhere_near", hex_record_line(0, 0xFFFE, {1, 2, 3, 4}), {}, false, {}},
    };
    for (const auto& c : cases) {
        // In reads of a few bytes too, so that offsets count across reads.
        romblk_test::memory_sink few_warnings;
        romblk::conversion few{};
        convert_whole(from_string(c.input), 5, few_warnings, few);
        EXPECT_EQ(few.nul_offset, c.nul_offset) << c.name << " in reads of 5";
        romblk_test::memory_sink warnings;
        romblk::conversion done{};
        convert_whole(from_string(c.input), SIZE_MAX, warnings, done);
        EXPECT_EQ(done.nul_offset, c.nul_offset) << c.name;
        EXPECT_EQ(done.signs.s_record_line, c.s_record_line) << c.name;
        std::vector<std::pair<unsigned, unsigned>> runs;
        for (const auto& run : romblk::runs_of(done.under_filler)) {
            runs.emplace_back(run.first, run.last);
        }
        EXPECT_EQ(runs, c.under_filler) << c.name;
    }
}

} // namespace
