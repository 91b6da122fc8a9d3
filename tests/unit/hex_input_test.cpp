// SPDX-License-Identifier: MIT
#include "hex_input.h"
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "records.h"
#include "warnings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>

namespace {

using romblk_test::bad_crlf;
using romblk_test::four_record;

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;
using romblk_test::repeat;

struct nibble_case {
    char c;
    int value;
};

TEST(hex_nibble, digits_of_both_cases_and_zero_for_the_rest)
{
    const nibble_case cases[] = {{'0', 0},  {'9', 9}, {'A', 10},   {'F', 15},   {'a', 10},   {'f', 15},
                                 {'G', 0},  {'g', 0}, {'/', 0},    {':', 0},    {'@', 0},    {'`', 0},
                                 {'\0', 0}, {' ', 0}, {'\x80', 0}, {'\xB0', 0}, {'\xC6', 0}, {'\xFF', 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(romblk::hex_nibble(c.c), c.value) << "character " << static_cast<int>(c.c);
    }
}

struct field_case {
    std::string line;
    std::size_t pos;
    unsigned value;
};

TEST(hex_byte, two_digits_high_first_and_0_past_the_line)
{
    const field_case cases[] = {{"1F", 0, 0x1F}, {"1f", 0, 0x1F},  {"ABCD", 2, 0xCD}, {"1", 0, 0x10},
                                {"", 0, 0x00},   {"12", 5, 0x00},  {"G1", 0, 0x01},   {"1G", 0, 0x10},
                                {"ff", 0, 0xFF}, {"12\n", 1, 0x20}};
    for (const auto& c : cases) {
        EXPECT_EQ(romblk::hex_byte(c.line, c.pos), c.value) << '"' << c.line << "\" at " << c.pos;
    }
}

TEST(hex_word, four_digits_high_byte_first)
{
    const field_case cases[] = {{"1234", 0, 0x1234},   {"ffFF", 0, 0xFFFF}, {"12", 0, 0x1200},
                                {"xx0100", 2, 0x0100}, {"123", 0, 0x1230},  {"", 0, 0x0000}};
    for (const auto& c : cases) {
        EXPECT_EQ(romblk::hex_word(c.line, c.pos), c.value) << '"' << c.line << "\" at " << c.pos;
    }
}

struct line_case {
    const char* name;
    std::string line;
    bool is_record;
    romblk::hex_record record;
    bytes data;
};

void PrintTo(const line_case& c, std::ostream* os)
{
    *os << c.name;
}

const line_case line_cases[] = {
    {"data_record", ":0400000001020304F2\n", true, {4, 0x0000, 0x00, true}, {1, 2, 3, 4}},
    {"lower_case_digits", ":04abcd00deadbeef4c\n", true, {4, 0xABCD, 0x00, true}, {0xDE, 0xAD, 0xBE, 0xEF}},
    {"end_of_file_record", ":00000001FF\n", true, {0, 0x0000, 0x01, true}, {}},
    {"leading_white_space", " \t\v\f\r\n:00000001FF", true, {0, 0x0000, 0x01, true}, {}},
    {"bad_checksum", ":0400000001020304F3\n", true, {4, 0x0000, 0x00, false}, {1, 2, 3, 4}},
    {"line_ends_before_its_count", ":0401000001", true, {4, 0x0100, 0x00, false}, {1, 0, 0, 0}},
    {"missing_checksum_that_happens_to_fit", ":01000000FF", true, {1, 0x0000, 0x00, true}, {0xFF}},
    {"colon_alone", ":", true, {0, 0x0000, 0x00, true}, {}},
    {"non_digits_count_as_0", ":01zz00000aF5", true, {1, 0x0000, 0x00, true}, {0x0A}},
    {"text_after_the_checksum_ignored", ":00000001FFjunk\n", true, {0, 0x0000, 0x01, true}, {}},
    {"empty_line", "", false, {}, {}},
    {"blank_line", "   \n", false, {}, {}},
    {"comment_line", "; :00000001FF\n", false, {}, {}},
    {"high_byte_is_not_white_space", "\xA0:00000001FF\n", false, {}, {}},
    {"nul_is_not_white_space", std::string("\0:00000001FF\n", 13), false, {}, {}},
};

class line_table : public testing::TestWithParam<line_case> {};

TEST_P(line_table, decodes_as_expected)
{
    const auto& c = GetParam();
    // An exact-size heap copy, so that a sanitizer sees any read past the line.
    const std::string line = c.line;
    std::array<std::uint8_t, 256> data{};
    const auto record = romblk::decode_line(line, data);
    ASSERT_EQ(record.has_value(), c.is_record);
    if (!record) {
        return;
    }
    EXPECT_EQ(record->count, c.record.count);
    EXPECT_EQ(record->address, c.record.address);
    EXPECT_EQ(record->type, c.record.type);
    EXPECT_EQ(record->checksum_ok, c.record.checksum_ok);
    EXPECT_EQ(bytes(data.begin(), data.begin() + record->count), c.data);
}

INSTANTIATE_TEST_SUITE_P(decode_line, line_table, testing::ValuesIn(line_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct pass_result {
    std::vector<block> blocks;
    std::string warnings;
    bool operator==(const pass_result&) const = default;
};

// Runs the input pass on one path over input handed over in pieces.
pass_result run_pass_on(const std::string& input, std::size_t piece, romblk::fast_path path)
{
    const auto output = romblk_test::run_input_pass(from_string(input), std::max<std::size_t>(piece, 1), path);
    auto parsed = romblk_test::parse_blocks(output.blocks);
    EXPECT_EQ(parsed.error, "");
    return {parsed.blocks, std::string(output.warnings.begin(), output.warnings.end())};
}

// Blank lines change nothing, and give the widest path the bytes it needs
// to take the records before them.
const std::string blank_lines(80, '\n');

// Runs the pass on the plain path, the reference, then on every path the
// host can run: whole, with blank lines after, and in pieces (a line split
// over two reads is left to the plain rules). All must agree.
pass_result run_pass(const std::string& input)
{
    const pass_result plain = run_pass_on(input, input.size(), romblk::fast_path::none);
    for (const auto path : romblk::runnable_fast_paths()) {
        const char* name = romblk::name_of(path);
        EXPECT_EQ(run_pass_on(input, input.size(), path), plain) << name << ", whole";
        EXPECT_EQ(run_pass_on(input + blank_lines, input.size() + blank_lines.size(), path), plain)
            << name << ", with blank lines after";
        for (const std::size_t piece : {1U, 7U, 66U, 67U}) {
            EXPECT_EQ(run_pass_on(input + blank_lines, piece, path), plain) << name << ", in pieces of " << piece;
        }
    }
    return plain;
}

std::string hex2(unsigned v)
{
    char field[3];
    std::snprintf(field, sizeof field, "%02X", v & 0xFFU);
    return field;
}

// Blocks of at most 256 bytes for one stretch of consecutive addresses.
std::vector<block> stretch(std::uint16_t start, const bytes& data)
{
    std::vector<block> blocks;
    for (std::size_t at = 0; at < data.size(); at += 256) {
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        blocks.push_back(
            {static_cast<std::uint16_t>(start + at),
             bytes(from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(256, data.size() - at)))});
    }
    return blocks;
}

std::string checksum_warnings(const std::vector<std::size_t>& lines)
{
    std::string text;
    for (const std::size_t line : lines) {
        text += romblk_test::checksum_warning(line);
    }
    return text;
}

struct pass_case {
    const char* name;
    std::string input;
    std::vector<block> blocks;
    std::string warnings;
};

void PrintTo(const pass_case& c, std::ostream* os)
{
    *os << c.name;
}

// One-byte records at 0x0000 on: each non-digit c in the high and in the low
// digit of the data byte (which then reads as 0x00 for the high or the
// digit's value for the low), under every checksum. Exactly one checksum in
// 256 fits; a path that took c for a digit would place another byte or
// judge another checksum sound.
pass_case non_digits_in_data(const std::string& classes)
{
    pass_case c{"non_digits_in_digit_positions", "", {}, ""};
    bytes placed;
    std::vector<std::size_t> warned;
    std::size_t record = 0;
    for (const char junk : classes) {
        for (const bool high : {true, false}) {
            for (unsigned checksum = 0; checksum < 256; ++checksum, ++record) {
                const auto address = static_cast<unsigned>(record);
                const std::string data = high ? std::string(1, junk) + "5" : std::string("5") + junk;
                c.input += ":01" + hex2(address >> 8U) + hex2(address) + "00" + data + hex2(checksum) + "\r\n";
                const unsigned value = high ? 0x05 : 0x50;
                placed.push_back(static_cast<std::uint8_t>(value));
                if (((1 + (address >> 8U) + address + value + checksum) & 0xFFU) != 0) {
                    warned.push_back(record + 1);
                }
            }
        }
    }
    c.blocks = stretch(0, placed);
    c.warnings = checksum_warnings(warned);
    return c;
}

// Every record length, one after the other from 0x0000, then one with a bad_crlf
// checksum to show that each was counted.
pass_case every_length()
{
    pass_case c{"records_of_every_length", "", {}, ""};
    std::size_t at = 0;
    bytes all;
    for (std::size_t n = 0; n <= 255; ++n) {
        const bytes data(n, static_cast<std::uint8_t>(n));
        c.input += romblk_test::hex_record_line(0x00, static_cast<std::uint16_t>(at), data, n % 2 == 0 ? "\r\n" : "\n");
        all.insert(all.end(), data.begin(), data.end());
        at += n;
    }
    c.input += bad_crlf;
    c.blocks = stretch(0, all);
    c.blocks.push_back({0x0010, {0x55}});
    c.warnings = checksum_warnings({257});
    return c;
}

// Records with bad_crlf checksums that a fast path would judge sound if it added
// one byte too many: the checksum byte twice (a data step's mask one lane
// too wide), or the pair after the checksum, CR LF read as 0xDA (the AVX2
// step's mask one lane too wide). Each stands at an address of its own.
pass_case checksums_one_lane_too_many_would_cancel()
{
    pass_case c{"bad_checksums_that_one_lane_too_many_would_cancel", "", {}, ""};
    std::vector<std::size_t> warned;
    std::size_t record = 0;
    for (std::size_t n = 0; n <= 47; ++n) {
        const auto address = static_cast<std::uint16_t>(0x4000 + 0x100 * n);
        bytes data(n);
        for (std::size_t i = 0; i < n; ++i) {
            data[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
        }
        // head + data, made even so that twice a checksum can cancel it.
        if (n > 0 && (n + (address >> 8U) + std::accumulate(data.begin(), data.end(), 0U)) % 2 != 0) {
            data.back() = static_cast<std::uint8_t>(data.back() + 1);
        }
        const unsigned head = static_cast<unsigned>(n) + (address >> 8U) + (address & 0xFFU);
        const unsigned sum = (head + std::accumulate(data.begin(), data.end(), 0U)) & 0xFFU;
        const unsigned sound = (0x100 - sum) & 0xFFU;
        for (const unsigned checksum :
             {((0x100 - sum) / 2) & 0xFFU, (((0x100 - sum) / 2) + 0x80) & 0xFFU, (sound + 0x26) & 0xFFU}) {
            std::string line = ":";
            for (const unsigned field : {static_cast<unsigned>(n), unsigned{address} >> 8U, address & 0xFFU, 0U}) {
                line += hex2(field);
            }
            for (const auto b : data) {
                line += hex2(b);
            }
            line += hex2(checksum);
            c.input += line;
            c.input += "\r\n";
            ++record;
            if (checksum != sound) {
                warned.push_back(record);
            }
            if (n > 0) {
                c.blocks.push_back({address, data});
            }
        }
    }
    c.warnings = checksum_warnings(warned);
    return c;
}

const pass_case pass_cases[] = {
    {"crlf_lines", four_record + "\r\n:00000001FF\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"lf_lines_and_no_final_line_end", four_record + "\n:0100040005F6", {{0, {1, 2, 3, 4, 5}}}, ""},
    {"blank_and_comment_lines_are_not_counted",
     ":00000001FF\n\n; comment\n:00000001FF\n   \n" + bad_crlf,
     {{0x0010, {0x55}}},
     "warning: checksum error on line 3\n"},
    {"bad_record_still_placed",
     bad_crlf + bad_crlf,
     {{0x0010, {0x55}}, {0x0010, {0x55}}},
     "warning: checksum error on line 1\nwarning: checksum error on line 2\n"},
    {"checksum_off_by_0x80_warns",
     ":040000000102030472\n" + four_record + "\n",
     {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}},
     "warning: checksum error on line 1\n"},
    {"checksum_off_by_1_after_sound_records_warns",
     four_record + "\n" + four_record + "\n:0400000001020304F3\n" + four_record + "\n",
     {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}},
     "warning: checksum error on line 3\n"},
    {"cr_inside_a_line_is_removed", ":04000000\r0102\r\r0304F2\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"cr_alone_between_records", four_record + "\r\r\r\n" + ":0100040005F6\r\n", {{0, {1, 2, 3, 4, 5}}}, ""},
    {"ctrl_z_ends_the_text", four_record + "\r\n\x1A:0100040005F6\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"ctrl_z_ends_a_record_line", four_record + "\x1A\n:0100040005F6\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"ctrl_z_after_a_record_and_cr", four_record + "\r\x1A" + four_record + "\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"ctrl_z_mid_line_ends_it_and_the_piece_is_examined",
     ":0400000001\x1A"
     "020304F2\n",
     {{0, {1, 0, 0, 0}}},
     "warning: checksum error on line 1\n"},
    {"end_of_file_record_does_not_end_the_pass", ":00000001FF\n" + four_record + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"record_with_count_0_never_ends_a_block",
     four_record + "\n:00500000B0\n:0100040005F6\n",
     {{0, {1, 2, 3, 4, 5}}},
     ""},
    {"short_line_reads_missing_digits_as_0",
     ":0401000001\n",
     {{0x0100, {1, 0, 0, 0}}},
     "warning: checksum error on line 1\n"},
    {"white_space_before_the_colon", " \t\f\v" + four_record + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"other_character_before_the_colon", "x" + four_record + "\n", {}, ""},
    {"line_that_is_no_record_right_after_one",
     four_record + "\nx0400100005060708C2\n:0100040005F6\n",
     {{0, {1, 2, 3, 4, 5}}},
     ""},
    {"hex_digits_after_the_checksum_are_ignored",
     four_record + "AB\n" + four_record + "ABCD\r\n:0100040005F6\n",
     {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4, 5}}},
     ""},
    {"non_digit_in_the_checksum",
     ":00001000Fx\n:01001000AAxF\n" + bad_crlf,
     {{0x0010, {0xAA}}, {0x0010, {0x55}}},
     "warning: checksum error on line 2\nwarning: checksum error on line 3\n"},
    {"non_digit_in_the_count_or_type",
     ":0x0000000102F1\n:0400000x01020304F2\n" + bad_crlf,
     {{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}},
     "warning: checksum error on line 1\nwarning: checksum error on line 3\n"},
    {"type_01_and_06_to_ff_place_their_data",
     ":0100000101FD\n:01000106AA4E\n:010002FF55A9\n",
     {{0, {0x01, 0xAA, 0x55}}},
     ""},
    {"address_records_place_nothing",
     ":020000040000FA\n:0400000500001234B1\n:020000020000FC\n:0400000300001234B3\n" + four_record + "\n",
     {{0, {1, 2, 3, 4}}},
     ""},
    {"extended_base_not_zero_is_ignored_with_a_warning",
     four_record + "\n:020000040001F9\n:020000021000EC\n:0100040005F6\n",
     {{0, {1, 2, 3, 4, 5}}},
     romblk_test::address_warning(2) + romblk_test::address_warning(3)},
    {"bad_address_record_gives_both_warnings",
     ":020000040001F8\n",
     {},
     romblk_test::checksum_warning(1) + romblk_test::address_warning(1)},
    {"record_line_of_1022_characters_and_lf_is_one_piece",
     four_record + std::string(1003, ' ') + "\n" + bad_crlf,
     {{0, {1, 2, 3, 4}}, {0x0010, {0x55}}},
     "warning: checksum error on line 2\n"},
    {"later_piece_of_a_long_line_is_a_line_of_its_own",
     std::string(1023, 'x') + four_record + "\n",
     {{0, {1, 2, 3, 4}}},
     ""},
    {"record_cut_by_the_piece_limit",
     std::string(1010, ' ') + four_record + "\n" + bad_crlf,
     {{0, {1, 2, 0, 0}}, {0x0010, {0x55}}},
     "warning: checksum error on line 1\nwarning: checksum error on line 2\n"},
    {"crs_do_not_count_toward_the_piece_limit", std::string(2000, '\r') + four_record + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"nul_bytes_are_no_line_end",
     std::string("\0\0\n", 3) + four_record + std::string("\0\n", 2),
     {{0, {1, 2, 3, 4}}},
     ""},
    {"record_of_27_bytes_ending_the_input", ":1B000000" + repeat("01", 27) + "CA", {{0x0000, bytes(27, 1)}}, ""},
    {"record_of_27_bytes_and_a_cr_ending_the_input",
     ":1B000000" + repeat("01", 27) + "CA\r",
     {{0x0000, bytes(27, 1)}},
     ""},
    {"record_of_28_bytes", ":1C000000" + repeat("02", 28) + "AC\r\n", {{0x0000, bytes(28, 2)}}, ""},
    {"counts_of_0x80_and_above",
     ":80100000" + repeat("01", 128) + "F0\r\n:FF200000" + repeat("02", 255) + "E3\n" + bad_crlf,
     {{0x1000, bytes(128, 1)}, {0x2000, bytes(255, 2)}, {0x0010, {0x55}}},
     "warning: checksum error on line 3\n"},
    {"short_records_fill_a_block_exactly",
     [] {
         std::string text;
         for (unsigned i = 0; i < 256 + 3; ++i) {
             text += romblk_test::hex_record_line(0x00, static_cast<std::uint16_t>(0x4000 + i),
                                                  {static_cast<std::uint8_t>(i)});
         }
         return text;
     }(),
     [] {
         bytes all(256 + 3);
         for (unsigned i = 0; i < all.size(); ++i) {
             all[i] = static_cast<std::uint8_t>(i);
         }
         return stretch(0x4000, all);
     }(),
     ""},
    every_length(),
    checksums_one_lane_too_many_would_cancel(),
    non_digits_in_data(":G@`g/ \x80\xC6"),
};

class pass_table : public testing::TestWithParam<pass_case> {};

TEST_P(pass_table, places_records_and_warns)
{
    const auto& c = GetParam();
    const pass_result result = run_pass(c.input);
    EXPECT_EQ(result.blocks, c.blocks);
    EXPECT_EQ(result.warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(hex_pass, pass_table, testing::ValuesIn(pass_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(hex_pass, every_length_ends_the_readable_bytes)
{
    // A lone record ending the input, with and without its line end: no
    // path may read past the input (a sanitizer build checks the reads).
    for (std::size_t n = 0; n <= 255; ++n) {
        const bytes data(n, 0x5A);
        const std::string line = romblk_test::hex_record_line(0x00, 0x0100, data, "");
        for (const std::string end : {"", "\r", "\n", "\r\n"}) {
            const pass_result expected{n == 0 ? std::vector<block>{} : std::vector<block>{{0x0100, data}}, ""};
            for (const auto path : romblk::runnable_fast_paths()) {
                ASSERT_EQ(run_pass_on(line + end, line.size() + end.size(), path), expected)
                    << romblk::name_of(path) << ", " << n << " bytes";
            }
        }
    }
}

TEST(hex_pass, short_record_ending_a_read_with_a_lone_cr)
{
    // The first read ends just after the CR of a short record, the LF comes
    // with the next: no path may read past the first read's bytes.
    for (std::size_t n = 0; n <= 30; ++n) {
        const bytes data(n, 0xA5);
        const std::string line = romblk_test::hex_record_line(0x00, 0x2000, data, "\r");
        const bytes first = from_string(line);
        const bytes rest = from_string("\n" + four_record + "\r\n" + blank_lines);
        for (const auto path : romblk::runnable_fast_paths()) {
            romblk_test::memory_sink image;
            romblk_test::memory_sink warnings;
            romblk::block_writer writer(image);
            romblk::hex_pass pass(writer, warnings, path);
            pass.feed(first.data(), first.size());
            pass.feed(rest.data(), rest.size());
            pass.finish();
            writer.flush_block();
            std::vector<block> expected{{0, {1, 2, 3, 4}}};
            if (n > 0) {
                expected.insert(expected.begin(), block{0x2000, data});
            }
            EXPECT_EQ(romblk_test::parse_blocks(image.bytes).blocks, expected) << romblk::name_of(path) << ", " << n;
            EXPECT_TRUE(warnings.bytes.empty()) << romblk::name_of(path) << ", " << n;
        }
    }
}

// Runs the pass over input in pieces read in place, without the copies that
// let a sanitizer catch a read past a piece: for inputs of many megabytes.
pass_result run_pass_in_place(const bytes& input, std::size_t piece, romblk::fast_path path)
{
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk::block_writer writer(image);
    romblk::hex_pass pass(writer, warnings, path);
    for (std::size_t at = 0; at < input.size() && pass.feed(input.data() + at, std::min(piece, input.size() - at));
         at += piece) {
    }
    pass.finish();
    writer.flush_block();
    return {romblk_test::parse_blocks(image.bytes).blocks, std::string(warnings.bytes.begin(), warnings.bytes.end())};
}

// Record lengths in groups, one test each, so that they run side by side.
class non_digit_sweep : public testing::TestWithParam<std::size_t> {};
constexpr std::size_t lengths_per_group = 32;

TEST_P(non_digit_sweep, a_non_digit_anywhere_in_a_record_goes_by_the_plain_rules)
{
#ifdef ROMBLK_EMULATED
    // The paths an emulated processor runs are the host's own too, and swept there.
    GTEST_SKIP() << "a sweep of minutes under emulation, of paths the native run sweeps";
#endif
    // Every character after the colon of a record of every length, each
    // non-digit the digit classes tell apart, among clean records: count,
    // address, type, data and checksum; in the head and the checksum also
    // the lines a check that missed the non-digit would take, short ones
    // included (see non_digit_sweep). A path whose mask let one through
    // would place other bytes or lose a warning.
    const std::string clean = romblk_test::hex_record_line(0x00, 0x4000, {0x11, 0x22, 0x33}, "\n");
    const std::size_t first = GetParam() * lengths_per_group;
    // Each path's first failure is shown, not every case after it.
    std::vector<romblk::fast_path> failed;
    for (std::size_t count = first; count < first + lengths_per_group; ++count) {
        std::string text = clean + clean + clean;
        for (const std::string& line : romblk_test::non_digit_sweep(count, 0x1234)) {
            text += line + clean;
        }
        const bytes input = from_string(text + blank_lines);
        const pass_result plain = run_pass_in_place(input, input.size(), romblk::fast_path::none);
        for (const auto path : romblk::runnable_fast_paths()) {
            for (const std::size_t piece : {input.size(), std::size_t{66}, std::size_t{67}}) {
                if (std::ranges::find(failed, path) != failed.end()) {
                    break;
                }
                const bool same = run_pass_in_place(input, piece, path) == plain;
                EXPECT_TRUE(same) << romblk::name_of(path) << ", records of " << count << " bytes, in pieces of "
                                  << piece;
                if (!same) {
                    failed.push_back(path);
                }
            }
        }
        // Pieces shorter than the shortest record line never reach a fast
        // path, whichever is chosen: once is enough.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
            ASSERT_EQ(run_pass_in_place(input, piece, romblk::best_fast_path()), plain)
                << "records of " << count << " bytes, in pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(hex_pass, non_digit_sweep, testing::Range(std::size_t{0}, 256 / lengths_per_group),
                         [](const auto& p) {
                             return "lengths_" + std::to_string(p.param * lengths_per_group) + "_to_" +
                                    std::to_string(p.param * lengths_per_group + lengths_per_group - 1);
                         });

TEST(hex_pass, record_number_does_not_wrap_at_16_bits)
{
    for (const auto path : romblk::runnable_fast_paths()) {
        const pass_result result = run_pass_on(repeat(":00000001FF\r\n", 69999) + bad_crlf, 4096, path);
        EXPECT_EQ(result.warnings, "warning: checksum error on line 70000\n") << romblk::name_of(path);
    }
}

TEST(hex_pass, only_finish_examines_the_last_piece)
{
    const bytes data = from_string(four_record + "\n:0100040005F5");
    for (const bool failed : {false, true}) {
        romblk_test::memory_sink image;
        romblk_test::memory_sink warnings;
        romblk::block_writer writer(image);
        romblk::hex_pass pass(writer, warnings);
        pass.feed(data.data(), data.size());
        if (!failed) {
            pass.finish();
        }
        writer.flush_block();
        const std::vector<block> kept{{0, {1, 2, 3, 4}}};
        const std::vector<block> all{{0, {1, 2, 3, 4, 5}}};
        EXPECT_EQ(romblk_test::parse_blocks(image.bytes).blocks, failed ? kept : all);
        EXPECT_EQ(std::string(warnings.bytes.begin(), warnings.bytes.end()),
                  failed ? "" : "warning: checksum error on line 2\n");
    }
}

} // namespace
