#include "hex_input.h"
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;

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

// Runs the input pass over input handed over in pieces of the given size.
pass_result run_pass_in_pieces(const std::string& input, std::size_t piece, bool allow_avx2 = true)
{
    const auto output = romblk_test::run_input_pass(from_string(input), piece, allow_avx2);
    auto parsed = romblk_test::parse_blocks(output.blocks);
    EXPECT_EQ(parsed.error, "");
    return {parsed.blocks, std::string(output.warnings.begin(), output.warnings.end())};
}

// Runs the pass whole, with and without AVX2, and byte by byte and in small
// pieces: all must agree, since a line split over two reads takes the
// general path.
pass_result run_pass(const std::string& input)
{
    const pass_result whole = run_pass_in_pieces(input, input.size() + 1);
    EXPECT_EQ(whole, run_pass_in_pieces(input, input.size() + 1, false)) << "the SSE2 fast path differs";
    EXPECT_EQ(whole, run_pass_in_pieces(input, 1)) << "byte-by-byte reading differs";
    EXPECT_EQ(whole, run_pass_in_pieces(input, 7)) << "reading in pieces of 7 differs";
    return whole;
}

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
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

const std::string four = ":0400000001020304F2";
const std::string bad = ":0100100055AA\r\n"; // sum 0x66 + 0xAA = 0x110

const pass_case pass_cases[] = {
    {"crlf_lines", four + "\r\n:00000001FF\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"lf_lines_and_no_final_line_end", four + "\n:0100040005F6", {{0, {1, 2, 3, 4, 5}}}, ""},
    {"blank_and_comment_lines_are_not_counted",
     ":00000001FF\n\n; comment\n:00000001FF\n   \n" + bad,
     {{0x0010, {0x55}}},
     "warning: checksum error on line 3\n"},
    {"bad_record_still_placed",
     bad + bad,
     {{0x0010, {0x55}}, {0x0010, {0x55}}},
     "warning: checksum error on line 1\nwarning: checksum error on line 2\n"},
    {"cr_inside_a_line_is_removed", ":04000000\r0102\r\r0304F2\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"cr_alone_between_records", four + "\r\r\r\n" + ":0100040005F6\r\n", {{0, {1, 2, 3, 4, 5}}}, ""},
    {"ctrl_z_ends_the_text", four + "\r\n\x1A:0100040005F6\r\n", {{0, {1, 2, 3, 4}}}, ""},
    {"ctrl_z_mid_line_ends_it_and_the_piece_is_examined",
     ":0400000001\x1A"
     "020304F2\n",
     {{0, {1, 0, 0, 0}}},
     "warning: checksum error on line 1\n"},
    {"end_of_file_record_does_not_end_the_pass", ":00000001FF\n" + four + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"record_with_count_0_never_ends_a_block", four + "\n:00500000B0\n:0100040005F6\n", {{0, {1, 2, 3, 4, 5}}}, ""},
    {"short_line_reads_missing_digits_as_0",
     ":0401000001\n",
     {{0x0100, {1, 0, 0, 0}}},
     "warning: checksum error on line 1\n"},
    {"white_space_before_the_colon", " \t\f\v" + four + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"other_character_before_the_colon", "x" + four + "\n", {}, ""},
    {"type_01_and_06_to_ff_place_their_data",
     ":0100000101FD\n:01000106AA4E\n:010002FF55A9\n",
     {{0, {0x01, 0xAA, 0x55}}},
     ""},
    {"address_records_place_nothing",
     ":020000040000FA\n:0400000500001234B1\n:020000020000FC\n:0400000300001234B3\n" + four + "\n",
     {{0, {1, 2, 3, 4}}},
     ""},
    {"extended_base_not_zero_is_ignored_with_a_warning",
     four + "\n:020000040001F9\n:020000021000EC\n:0100040005F6\n",
     {{0, {1, 2, 3, 4, 5}}},
     "warning: extended address ignored on line 2\nwarning: extended address ignored on line 3\n"},
    {"bad_address_record_gives_both_warnings",
     ":020000040001F8\n",
     {},
     "warning: checksum error on line 1\nwarning: extended address ignored on line 1\n"},
    {"record_line_of_1022_characters_and_lf_is_one_piece",
     four + std::string(1003, ' ') + "\n" + bad,
     {{0, {1, 2, 3, 4}}, {0x0010, {0x55}}},
     "warning: checksum error on line 2\n"},
    {"later_piece_of_a_long_line_is_a_line_of_its_own", std::string(1023, 'x') + four + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"record_cut_by_the_piece_limit",
     std::string(1010, ' ') + four + "\n" + bad,
     {{0, {1, 2, 0, 0}}, {0x0010, {0x55}}},
     "warning: checksum error on line 1\nwarning: checksum error on line 2\n"},
    {"crs_do_not_count_toward_the_piece_limit", std::string(2000, '\r') + four + "\n", {{0, {1, 2, 3, 4}}}, ""},
    {"nul_bytes_are_no_line_end", std::string("\0\0\n", 3) + four + std::string("\0\n", 2), {{0, {1, 2, 3, 4}}}, ""},
    {"record_of_27_bytes_ending_the_input", ":1B000000" + repeat("01", 27) + "CA", {{0x0000, bytes(27, 1)}}, ""},
    {"record_of_27_bytes_and_a_cr_ending_the_input",
     ":1B000000" + repeat("01", 27) + "CA\r",
     {{0x0000, bytes(27, 1)}},
     ""},
    {"record_of_28_bytes", ":1C000000" + repeat("02", 28) + "AC\r\n", {{0x0000, bytes(28, 2)}}, ""},
    {"records_of_every_short_length",
     [] {
         std::string text;
         for (std::size_t n = 0; n <= 40; ++n) {
             text += romblk_test::hex_record_line(0x00, static_cast<std::uint16_t>(0x1000 + n * (n - 1) / 2),
                                                  bytes(n, static_cast<std::uint8_t>(0xA0 + n)));
         }
         return text;
     }(),
     [] {
         // 820 bytes from 0x1000, gathered into blocks of 256.
         bytes all;
         for (std::size_t n = 0; n <= 40; ++n) {
             all.insert(all.end(), n, static_cast<std::uint8_t>(0xA0 + n));
         }
         std::vector<block> blocks;
         for (std::size_t at = 0; at < all.size(); at += 256) {
             const auto stop = all.begin() + static_cast<std::ptrdiff_t>(std::min(at + 256, all.size()));
             blocks.push_back(
                 {static_cast<std::uint16_t>(0x1000 + at), bytes(all.begin() + static_cast<std::ptrdiff_t>(at), stop)});
         }
         return blocks;
     }(),
     ""},
    {"record_of_255_bytes", ":FF100000" + repeat("01", 255) + "F2\r\n", {{0x1000, bytes(255, 1)}}, ""},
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

TEST(hex_pass, record_number_does_not_wrap_at_16_bits)
{
    const pass_result result = run_pass_in_pieces(repeat(":00000001FF\r\n", 69999) + bad, 4096);
    EXPECT_EQ(result.warnings, "warning: checksum error on line 70000\n");
}

TEST(hex_pass, read_error_drops_the_piece_being_read)
{
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk::block_writer writer(image);
    romblk::hex_pass pass(writer, warnings);
    const bytes data = from_string(four + "\n:0100040005F6");
    pass.feed(data.data(), data.size());
    pass.abandon();
    writer.flush_block();
    EXPECT_EQ(romblk_test::parse_blocks(image.bytes).blocks, (std::vector<block>{{0, {1, 2, 3, 4}}}));
}

} // namespace

namespace {

struct pairs_result {
    bool valid = false;
    bytes out;
    unsigned sum = 0;
    bool operator==(const pairs_result&) const = default;
};

// Runs the fast decoder with room to read whole steps past the pairs,
// the characters past them set to junk that must be ignored.
pairs_result decode_fast(const std::string& digits)
{
    std::string chars = digits + std::string(64, 'x');
    std::vector<std::uint8_t> out(digits.size() / 2 + romblk::pair_slack);
    pairs_result r;
    r.valid = romblk::decode_digit_pairs(reinterpret_cast<const std::uint8_t*>(chars.data()), digits.size() / 2,
                                         chars.size(), out.data(), r.sum);
    r.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(digits.size() / 2));
    return r;
}

pairs_result decode_scalar(const std::string& digits)
{
    std::vector<std::uint8_t> out(digits.size() / 2 + 1);
    pairs_result r;
    r.valid = romblk::decode_digit_pairs_scalar(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size() / 2,
                                                out.data(), r.sum);
    r.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(digits.size() / 2));
    return r;
}

// What the digits mean by hex_byte, the reference.
pairs_result decode_reference(const std::string& digits)
{
    pairs_result r;
    r.valid =
        std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        r.out.push_back(romblk::hex_byte(digits, i));
        r.sum += r.out.back();
    }
    return r;
}

TEST(decode_digit_pairs, fast_and_scalar_forms_agree_with_hex_byte)
{
    const std::string sample = "0123456789ABCDEFabcdefFfEe00Aa9";
    std::vector<std::string> cases;
    for (std::size_t pairs : {1U, 5U, 7U, 8U, 9U, 15U, 16U, 17U, 21U, 31U, 32U, 33U, 64U, 255U, 260U}) {
        std::string digits;
        for (std::size_t i = 0; i < 2 * pairs; ++i) {
            digits += sample[(i * 7) % sample.size()];
        }
        cases.push_back(digits);
        // One character that is no digit, at the first, a middle and the last place.
        for (std::size_t at : {std::size_t{0}, pairs, 2 * pairs - 1}) {
            for (char junk :
                 {'/', ':', '@', 'G', '`', 'g', ' ', '\r', '\x1A', '\x10', '\x19', '\x80', '\xC1', '\xFF'}) {
                std::string broken = digits;
                broken[at] = junk;
                cases.push_back(broken);
            }
        }
    }
    for (const auto& digits : cases) {
        const pairs_result expected = decode_reference(digits);
        const pairs_result scalar = decode_scalar(digits);
        const pairs_result fast = decode_fast(digits);
        ASSERT_EQ(scalar.valid, expected.valid) << digits;
        ASSERT_EQ(fast.valid, expected.valid) << digits;
        if (expected.valid) {
            EXPECT_EQ(scalar, expected) << digits;
            EXPECT_EQ(fast, expected) << digits;
        }
    }
}

TEST(decode_digit_pairs, short_of_readable_bytes_it_reads_no_further)
{
    // An exact-size heap copy: a sanitizer sees any read past it.
    const std::string digits = "0A0B0C";
    const std::vector<std::uint8_t> chars(digits.begin(), digits.end());
    std::vector<std::uint8_t> out(3 + romblk::pair_slack);
    unsigned sum = 0;
    ASSERT_TRUE(romblk::decode_digit_pairs(chars.data(), 3, chars.size(), out.data(), sum));
    EXPECT_EQ(bytes(out.begin(), out.begin() + 3), (bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(sum, 0x0A + 0x0B + 0x0CU);
}

} // namespace
