// SPDX-License-Identifier: MIT
// Runs the built program in a fresh directory and compares the image it
// leaves byte for byte, its standard error exactly and its exit status.

#include "image_format.h"
#include "intel_hex.h"
#include "records.h"
#include "run_program.h"
#include "warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using romblk_test::bad_crlf;
using romblk_test::end_of_file_crlf;
using romblk_test::four_crlf;

namespace fs = std::filesystem;
using romblk_test::block;
using romblk_test::build_image;
using romblk_test::bytes;
using romblk_test::hex_file;
using romblk_test::hex_record_line;
using romblk_test::rom_pattern;
using romblk_test::with_filler;

// Two cases and the test under another program name compare standard error with this whole text,
// so a change in the program's usage message belongs here once.
const std::string usage = "usage: romblk lvl2rom.hex\nCreates m1l2rom.3bn.\n";
// This stands at the output path before each golden run, so a failed run that truncates, replaces
// or removes the file no longer compares equal.
const bytes earlier_image = romblk_test::from_string("an earlier image, to be left alone");

// The name is taken relative to the run's directory. The text holds raw bytes, among them NUL and
// UTF-16, so its length comes from the string and not from a terminator.
struct input_file {
    std::string name;
    std::string text;
};

struct golden_case {
    // The name also ends the name of the generated test, so GoogleTest needs it unique and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::vector<input_file> files;
    // Empty: the image must be left exactly as it was before the run.
    std::optional<bytes> image;
    // Standard error is compared whole and in order, so an empty string demands that the run says
    // nothing at all.
    std::string err;
    int status;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const golden_case& c, std::ostream* os)
{
    *os << c.name;
}

// Gives the blocks expected for one unbroken stretch of input: 256 bytes each, counted from the
// start address and not from multiples of 256, with a shorter last one. Empty data gives no block.
std::vector<block> contiguous_blocks(const bytes& data, std::uint16_t start)
{
    std::vector<block> blocks;
    for (std::size_t at = 0; at < data.size(); at += 256) {
        // The last block takes what is left: 600 bytes give blocks of 256, 256 and 88.
        const std::size_t n = std::min<std::size_t>(256, data.size() - at);
        blocks.push_back(
            {static_cast<std::uint16_t>(start + at), bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                           data.begin() + static_cast<std::ptrdiff_t>(at + n))});
    }
    return blocks;
}

// Puts the bad record at number good + 1, so 39,999 good ones make it record 40,000. The good ones
// are end-of-file records, which add no bytes, and the expected image shows that reading goes on
// after them.
std::string many_records_then_a_bad_one(std::size_t good)
{
    std::string text;
    for (std::size_t i = 0; i < good; ++i) {
        text += end_of_file_crlf;
    }
    // The bytes before the checksum add up to 0x66, so the right checksum would be 0x9A and AA
    // draws the warning. The byte 0x55 still goes to 0x0010.
    return text + ":0100100055AA\r\n";
}

// Input data for 0x2FF0-0x2FFF, continued by the filler without a break.
std::vector<block> run_into_filler()
{
    // The stretch covers 0x2FF0 to 0x37FF as one range, because the filler joins input that ends
    // right before 0x3000.
    bytes stretch(16 + 0x800, 0xFF);
    std::fill_n(stretch.begin(), 16, 0x5A);
    // Counted from 0x2FF0, the first block holds 16 input bytes and 240 of filler, and the ninth
    // starts at 0x37F0 with the last 16 bytes. with_filler would not fit here, as the filler has
    // no blocks of its own in this image.
    return contiguous_blocks(stretch, 0x2FF0);
}

// These 0x3000 bytes fill 0x0000 to 0x2FFF, which is 48 full blocks ending just where the filler
// starts.
const bytes rom = rom_pattern(0x3000);

// n one-byte records at every other address, each a block of its own.
std::string gaps_text(unsigned n)
{
    std::string text;
    for (unsigned i = 0; i < n; ++i) {
        // The address wraps at 16 bits: record 32,767 goes to 0xFFFE and the next to 0x0000. That
        // leaves 0xFFFF free, so even there the two records do not join into one block.
        text += hex_record_line(0x00, static_cast<std::uint16_t>(2 * i), {static_cast<std::uint8_t>(i)}, "\n");
    }
    return text;
}

// The blocks that gaps_text(n) gives.
std::vector<block> gaps_blocks(unsigned n)
{
    std::vector<block> blocks;
    for (unsigned i = 0; i < n; ++i) {
        // Address and data are cut exactly as in gaps_text. The two must change together, or the
        // expected blocks no longer match the input.
        blocks.push_back({static_cast<std::uint16_t>(2 * i), {static_cast<std::uint8_t>(i)}});
    }
    return blocks;
}

// The image of gaps_text(n).
bytes gaps_image(unsigned n)
{
    return build_image(with_filler(gaps_blocks(n)));
}

std::string as_text(const bytes& data)
{
    // The braces pick the constructor from two iterators, so NUL bytes, which fill half of an
    // ASCII text in UTF-16, are kept.
    return {data.begin(), data.end()};
}

// A file of records, with a comment line and a bad checksum on record 2.
const std::string checked_text = "; made by hand\r\n" + four_crlf + bad_crlf + end_of_file_crlf;
// The same text with LF alone.
std::string without_cr(std::string text)
{
    // The text is taken by value, so the caller's constant keeps its CRs.
    std::erase(text, '\r');
    return text;
}
// It backs the cases for UTF-16 without a mark, where the line ends are a lone LF.
const std::string checked_lf_text = without_cr(checked_text);
// Two files that joined make one image of both.
const std::string joined_first = hex_record_line(0, 0x4000, {1, 2, 3});
const std::string joined_second = hex_record_line(0, 0x5000, {4, 5});
// The two records lie far apart, so each has a block of its own, and a mark in the middle that
// spoiled the second record would lose the block at 0x5000.
const bytes joined_image = build_image(with_filler({{0x4000, {1, 2, 3}}, {0x5000, {4, 5}}}));
// 511 letters é (two bytes each in UTF-8) and an x.
std::string accented(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The two bytes are one letter in UTF-8, so count letters and the x make 2 * count + 1
        // bytes: 1,023 for 511.
        text += "\xC3\xA9";
    }
    return text + "x";
}
const std::string long_accented = accented(511);
// The byte 0x55 comes from the record with the bad checksum: such a record is warned about and
// still used.
const bytes checked_image = build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}}));

const golden_case golden_cases[] = {
    {"no_argument", {}, {}, std::nullopt, usage, 1},
    {"two_arguments", {"a.hex", "a.hex"}, {{"a.hex", four_crlf}}, std::nullopt, usage, 1},
    {"missing_input", {"no such.hex"}, {}, std::nullopt, "romblk: can't open no such.hex for reading.\n", 1},
    {"empty_input",
     {"empty.hex"},
     {{"empty.hex", ""}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("empty.hex", "it is empty"),
     0},
    {"only_blank_lines",
     {"blank.hex"},
     {{"blank.hex", "\r\n\r\n  \r\n"}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("blank.hex"),
     0},
    // What a file without a record is instead is said where it shows.
    {"ctrl_z_alone_is_empty",
     {"z.hex"},
     {{"z.hex", "\x1A" + four_crlf}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("z.hex", "it is empty"),
     0},
    {"a_utf8_mark_alone_is_empty",
     {"bom.hex"},
     {{"bom.hex", "\xEF\xBB\xBF"}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("bom.hex", "it is empty"),
     0},
    {"a_binary_rom_is_not_text",
     {"level2.rom"},
     {{"level2.rom", std::string("\xF3\xAF\xC3\x74\x06\x00:\x01\x0D\x0A", 10)}},
     build_image(with_filler({})),
     "warning: level2.rom is not text (a NUL byte at offset 5)\n" +
         romblk_test::no_record_warning("level2.rom", "it is not text"),
     0},
    // A NUL byte says a file is no text, records or not: a binary whose LF
    // then 0x3A (LD A,(nn)) makes a record of its bytes, one after records.
    {"a_binary_rom_with_a_colon_after_a_line_feed",
     {"rom.bin"},
     {{"rom.bin", std::string("\x06\x0a\x3a\x00\x40\x18\xfe", 7)}},
     build_image(with_filler({})),
     "warning: rom.bin is not text (a NUL byte at offset 3)\n",
     0},
    {"a_nul_after_the_records",
     {"rom.hex"},
     {{"rom.hex", checked_text + std::string("\0\0", 2)}},
     checked_image,
     romblk_test::checksum_warning(2) + "warning: rom.hex is not text (a NUL byte at offset " +
         std::to_string(checked_text.size()) + ")\n",
     0},
    {"motorola_s_records",
     {"rom.hex"},
     {{"rom.hex",
       "S00F000068656C6C6F202020202000003C\nS11F00007C0802A6900100049421FFF07C6C1B787C8C23783C6000003863000026\n"
       "S5030001FB\nS9030000FC\n"}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("rom.hex", "it holds Motorola S-records"),
     0},
    {"assembler_source_draws_no_hint",
     {"hello.asm"},
     {{"hello.asm", "\torg 0\nstart:\tld a,1\n\tjp start\n"}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("hello.asm"),
     0},
    // A byte-order mark says how the text is read: the same records, warnings and image.
    {"utf8_mark_before_the_first_record",
     {"bom.hex"},
     {{"bom.hex", "\xEF\xBB\xBF" + checked_text}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    {"utf16_little_endian",
     {"ps.hex"},
     {{"ps.hex", as_text(romblk_test::utf16(checked_text, true))}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    {"utf16_big_endian",
     {"be.hex"},
     {{"be.hex", as_text(romblk_test::utf16(checked_text, false))}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    // UTF-16 without a mark, told by its first two characters, with CRLF and LF.
    {"utf16_little_endian_without_a_mark",
     {"le.hex"},
     {{"le.hex", as_text(romblk_test::utf16(checked_text, true)).substr(2)}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    {"utf16_big_endian_without_a_mark",
     {"be.hex"},
     {{"be.hex", as_text(romblk_test::utf16(checked_text, false)).substr(2)}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    {"utf16_without_a_mark_and_with_lf_alone",
     {"lf.hex"},
     {{"lf.hex", as_text(romblk_test::utf16(checked_lf_text, true)).substr(2)}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    {"utf16_big_endian_without_a_mark_and_with_lf_alone",
     {"lf.hex"},
     {{"lf.hex", as_text(romblk_test::utf16(checked_lf_text, false)).substr(2)}},
     checked_image,
     romblk_test::checksum_warning(2),
     0},
    // Files joined with cat, each with its mark, lose no record.
    {"two_utf8_files_joined_with_their_marks",
     {"both.hex"},
     {{"both.hex", "\xEF\xBB\xBF" + joined_first + "\xEF\xBB\xBF" + joined_second}},
     joined_image,
     "",
     0},
    {"two_utf16_files_joined_with_their_marks",
     {"both.hex"},
     {{"both.hex", as_text(romblk_test::utf16(joined_first, true)) + as_text(romblk_test::utf16(joined_second, true))}},
     joined_image,
     "",
     0},
    // A line is cut after 1,023 characters as read: bytes of UTF-8, units
    // of UTF-16. The same ASCII text gives the same image; 511 letters é
    // and an x before a record are 1,023 bytes in UTF-8, 512 units in UTF-16.
    {"a_long_line_is_cut_by_bytes_in_utf8",
     {"cut.hex"},
     {{"cut.hex", "\xEF\xBB\xBF" + long_accented + hex_record_line(0, 0x0000, {0x41})}},
     build_image(with_filler({{0x0000, {0x41}}})),
     "",
     0},
    {"a_long_line_is_cut_by_units_in_utf16",
     {"cut.hex"},
     {{"cut.hex",
       as_text(romblk_test::utf16(std::string(511, '\xE9') + "x" + hex_record_line(0, 0x0000, {0x41}), true))}},
     build_image(with_filler({})),
     romblk_test::no_record_warning("cut.hex"),
     0},
    {"a_whole_rom_in_utf16",
     {"rom.hex"},
     {{"rom.hex", as_text(romblk_test::utf16(hex_file(rom, 0x0000, 16), true))}},
     build_image(with_filler(contiguous_blocks(rom, 0x0000))),
     "",
     0},
    // The input's bytes that the filler covers are named, run by run.
    {"bytes_under_the_filler_run_by_run",
     {"over.hex"},
     {{"over.hex", hex_file(bytes(4, 0x11), 0x2FFE, 16) + hex_record_line(0, 0x37FF, {0x22}) +
                       hex_record_line(0, 0x3100, bytes(255, 0x33)) + hex_record_line(0, 0x31FF, {0x34}) +
                       hex_record_line(0, 0x3200, {0x44})}},
     [] {
         // 255 bytes from 0x3100 and one more at 0x31FF come from two records but fill one block
         // of 256. The record at 0x3200 follows without a gap and still opens a new block, since
         // the one before is full.
         bytes full(255, 0x33);
         full.push_back(0x34);
         // The blocks keep the order of the input, with 0x37FF before 0x3100, while the warnings
         // go by rising address and report 0x3100 to 0x3200 as one run.
         return build_image(
             with_filler({{0x2FFE, bytes(4, 0x11)}, {0x37FF, {0x22}}, {0x3100, full}, {0x3200, {0x44}}}));
     }(),
     romblk_test::filler_warning(0x3000, 0x3001) + romblk_test::filler_warning(0x3100, 0x3200) +
         romblk_test::filler_warning(0x37FF, 0x37FF),
     0},
    {"four_bytes",
     {"four_crlf.hex"},
     {{"four_crlf.hex", four_crlf + end_of_file_crlf}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}})),
     "",
     0},
    {"contiguous_0000_to_2fff",
     {"rom.hex"},
     {{"rom.hex", hex_file(rom, 0x0000, 16)}},
     build_image(with_filler(contiguous_blocks(rom, 0x0000))),
     "",
     0},
    {"contiguous_in_records_of_any_length",
     {"rom.hex"},
     {{"rom.hex", hex_file(rom, 0x0000, 255, "\n")}},
     build_image(with_filler(contiguous_blocks(rom, 0x0000))),
     "",
     0},
    {"input_ending_at_3000_is_continued_by_the_filler",
     {"end.hex"},
     {{"end.hex", hex_file(bytes(16, 0x5A), 0x2FF0, 16)}},
     build_image(run_into_filler()),
     "",
     0},
    {"input_in_the_filler_range_comes_first",
     {"in.hex"},
     {{"in.hex", hex_file({1, 2, 3, 4}, 0x3000, 16)}},
     build_image(with_filler({{0x3000, {1, 2, 3, 4}}})),
     romblk_test::filler_warning(0x3000, 0x3003),
     0},
    {"checksum_warning_keeps_status_0",
     {"bad_crlf.hex"},
     {{"bad_crlf.hex", four_crlf + "\r\n; comment\r\n:0100100055AA\r\n" + end_of_file_crlf}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}})),
     "warning: checksum error on line 2\n",
     0},
    {"forty_thousandth_record_is_named",
     {"many.hex"},
     {{"many.hex", many_records_then_a_bad_one(39999)}},
     build_image(with_filler({{0x0010, {0x55}}})),
     "warning: checksum error on line 40000\n",
     0},
    {"name_with_spaces_and_a_leading_dash",
     {"-my rom.hex"},
     {{"-my rom.hex", four_crlf}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}})),
     "",
     0},
    {"ctrl_z_ends_the_text",
     {"z.hex"},
     {{"z.hex", four_crlf + "\x1A" + hex_record_line(0, 4, {5})}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}})),
     "",
     0},
    {"cr_inside_a_record_line",
     {"cr.hex"},
     {{"cr.hex", ":04000000\r01020304F2\r\n"}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}})),
     "",
     0},
    {"address_records_do_not_touch_the_image",
     {"ext.hex"},
     {{"ext.hex",
       ":020000040000FA\r\n" + four_crlf + ":04000005000012349F\r\n" + ":020000040001F9\r\n" + end_of_file_crlf}},
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}})),
     romblk_test::checksum_warning(3) + romblk_test::address_warning(4),
     0},
    {"image_larger_than_the_output_buffer",
     {"gaps.hex"},
     {{"gaps.hex", gaps_text(200000)}},
     gaps_image(200000),
     romblk_test::filler_warnings_every_other_address(),
     0},
    // 7 + 7 + 6 * 174412 + 8 * 261 + 3 bytes: the last byte alone in the buffer.
    {"image_one_byte_past_the_output_buffer",
     {"gaps.hex"},
     {{"gaps.hex", hex_record_line(0x00, 0x0001, {0xA1, 0xA2}, "\n") + gaps_text(174412)}},
     [] {
         // The sum in the comment above is 1,048,577, one more than 2^20.
         auto blocks = gaps_blocks(174412);
         // The two bytes end at 0x0002 and the next record is at 0x0000, so they stay a block of
         // their own. It takes 7 bytes, the odd size that blocks of 6 alone could not supply.
         blocks.insert(blocks.begin(), {0x0001, {0xA1, 0xA2}});
         return build_image(with_filler(blocks));
     }(),
     romblk_test::filler_warnings_every_other_address(),
     0},
    {"bytes_0a_stay_raw",
     {"lf.hex"},
     {{"lf.hex", hex_file({0x0A, 0x0D, 0x0A, 0x1A}, 0x0A0A, 16)}},
     build_image(with_filler({{0x0A0A, {0x0A, 0x0D, 0x0A, 0x1A}}})),
     "",
     0},
};

class golden : public testing::TestWithParam<golden_case> {};

// Where ROMBLK_FIXTURES names a folder, each case that converts one file
// leaves that file there, in a folder of the case's name, for the web
// page's test to drop into the page as it is.
void keep_fixture(const golden_case& c)
{
    const char* const folder = std::getenv("ROMBLK_FIXTURES");
    // A case without an expected image, such as missing_input, has nothing to be converted and is
    // left out, as are runs with no argument or with two.
    if (folder == nullptr || c.args.size() != 1 || !c.image) {
        return;
    }
    for (const auto& file : c.files) {
        // Only the file named on the command line is kept, under its own name, since the warnings
        // quote that name.
        if (file.name == c.args.front()) {
            // Creating a folder that already exists is no error, so the tests can be run again
            // over the same fixtures.
            fs::create_directories(fs::path(folder) / c.name);
            romblk_test::write_file(fs::path(folder) / c.name / file.name, file.text);
        }
    }
}

TEST_P(golden, image_stderr_and_status)
{
    // The earlier image and the input files have to be in place before the program starts. Every
    // case then checks status, standard error and an empty standard output, whether or not it
    // expects an image.
    const auto& c = GetParam();
    keep_fixture(c);
    const romblk_test::temp_dir dir;
    const fs::path image = dir.path() / "m1l2rom.3bn";
    romblk_test::write_file(image, earlier_image);
    for (const auto& file : c.files) {
        romblk_test::write_file(dir.path() / file.name, file.text);
    }
    const auto run = romblk_test::run_romblk(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    const auto written = romblk_test::read_file(image);
    // A missing file ends the test here, before the optional is read below.
    ASSERT_TRUE(written.has_value());
    if (c.image) {
        // The parser's message says what is malformed, which a bare difference between two long
        // byte strings does not. Both checks run, as EXPECT does not stop the test.
        EXPECT_EQ(romblk_test::parse_image(*written).error, "");
        EXPECT_EQ(*written, *c.image);
    } else {
        EXPECT_EQ(*written, earlier_image);
    }
}

// The last argument names each test after its case, as in
// romblk/golden.image_stderr_and_status/four_bytes, instead of by its index.
INSTANTIATE_TEST_SUITE_P(romblk, golden, testing::ValuesIn(golden_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A full block takes 261 bytes: 5 for the mark, count, address and checksum, and 256 of data. With
// 7 bytes in front and 3 at the end, the 8 filler blocks alone give 7 + 8 * 261 + 3 = 2,098, and
// 48 more for the ROM give 14,626.
TEST(romblk, image_sizes_of_the_empty_and_the_full_rom)
{
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "empty.hex", "");
    romblk_test::write_file(dir.path() / "rom.hex", hex_file(rom, 0x0000, 32));
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"empty.hex"}).status, 0);
    EXPECT_EQ(fs::file_size(dir.path() / "m1l2rom.3bn"), 2098U);
    // Both runs write the same path, so a failed run has to stop the test, or the size of the
    // first image would be measured again.
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"rom.hex"}).status, 0);
    EXPECT_EQ(fs::file_size(dir.path() / "m1l2rom.3bn"), 14626U);
}

TEST(romblk, four_byte_image_begins_as_documented)
{
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "four_crlf.hex", four_crlf);
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"four_crlf.hex"}).status, 0);
    const bytes image = romblk_test::read_file(dir.path() / "m1l2rom.3bn").value();
    // After 0x55 and the six letters of the name comes 0x3C, the count 4, the address with its low
    // byte first, the data and 0x0A, the sum of address and data bytes. The next block has the
    // count 0, which stands for 256, and the address 0x3000 of the filler.
    const bytes head = romblk_test::from_hex("55 4D 31 4C 32 52 4D 3C 04 00 00 01 02 03 04 0A 3C 00 00 30");
    // The comparison below builds a range as long as the head, which would run past the end of a
    // shorter image.
    ASSERT_GE(image.size(), head.size());
    EXPECT_EQ(bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    EXPECT_EQ(bytes(image.end() - 3, image.end()), romblk_test::from_hex("78 00 00"));
}

// Linux lets a directory be opened for reading and fails only the read, yet the message wanted is
// the one for opening. The image must also be untouched, so the input has to be refused before the
// output is opened.
TEST(romblk, directory_as_input_cannot_be_opened)
{
    const romblk_test::temp_dir dir;
    fs::create_directory(dir.path() / "rom dir");
    romblk_test::write_file(dir.path() / "m1l2rom.3bn", earlier_image);
    const auto run = romblk_test::run_romblk(dir.path(), {"rom dir"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: can't open rom dir for reading.\n");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), earlier_image);
}

// The input is good here, so the message can only come from the output path, and the directory
// there must survive the run.
TEST(romblk, output_path_taken_by_a_directory)
{
    const romblk_test::temp_dir dir;
    fs::create_directory(dir.path() / "m1l2rom.3bn");
    romblk_test::write_file(dir.path() / "four_crlf.hex", four_crlf);
    const auto run = romblk_test::run_romblk(dir.path(), {"four_crlf.hex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: can't open m1l2rom.3bn for writing.\n");
    EXPECT_TRUE(fs::is_directory(dir.path() / "m1l2rom.3bn"));
}

class linux_only : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running.
        if (romblk_test::testing_windows_build()) {
            GTEST_SKIP() << "needs Linux special files";
        }
    }
};

TEST_F(linux_only, new_image_is_readable_and_writable_as_the_umask_allows)
{
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "four_crlf.hex", four_crlf);
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"four_crlf.hex"}).status, 0);
    // The mask can only be read by setting another, so it is set to 0 and put back at once. The
    // program has finished by then and ran under the real mask.
    const mode_t mask = umask(0);
    umask(mask);
    // A mask of 022 gives 0644. No execute bit is ever expected, as 0666 has none.
    const auto expected = static_cast<fs::perms>(0666 & ~mask);
    EXPECT_EQ(fs::status(dir.path() / "m1l2rom.3bn").permissions(), expected);
}

TEST_F(linux_only, write_error_on_a_full_device)
{
    const romblk_test::temp_dir dir;
    // /dev/full opens normally and refuses every write for lack of space. This image is only 2,107
    // bytes, far less than the output buffer, so the error has to be noticed when the buffer is
    // written out at the end.
    fs::create_symlink("/dev/full", dir.path() / "m1l2rom.3bn");
    romblk_test::write_file(dir.path() / "four_crlf.hex", four_crlf);
    const auto run = romblk_test::run_romblk(dir.path(), {"four_crlf.hex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: write error on m1l2rom.3bn\n");
}

TEST_F(linux_only, read_error_still_writes_filler_and_end_record)
{
    const romblk_test::temp_dir dir;
    // The file opens, but reading it at offset 0 fails, as no memory is mapped at address 0. That
    // separates a read error from a failure to open.
    const auto run = romblk_test::run_romblk(dir.path(), {"/proc/self/mem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: read error on /proc/self/mem\n" + romblk_test::no_record_warning("/proc/self/mem"));
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler({})));
}

TEST_F(linux_only, name_in_messages_is_fixed_whatever_the_program_is_called)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "runs the binary under another name";
    }
    const romblk_test::temp_dir dir;
    const fs::path renamed = dir.path() / "hex2rom";
    // The link's target must be absolute, because a relative one would be looked up from the
    // temporary directory that holds the link.
    fs::create_symlink(fs::absolute(romblk_test::program_command().front()), renamed);
    const auto usage_run = romblk_test::run_in(dir.path(), {renamed.string()}, {});
    EXPECT_EQ(usage_run.err, usage);
    const auto missing_run = romblk_test::run_in(dir.path(), {renamed.string()}, {"x.hex"});
    EXPECT_EQ(missing_run.err, "romblk: can't open x.hex for reading.\n");
}

} // namespace
