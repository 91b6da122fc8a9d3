// SPDX-License-Identifier: MIT
// romblk-dump's text and files over memory: the reader's edges as the
// report shows them, names and words, the memory picture, the HEX output's
// record lines and the binary, each judged by golden text or the tests'
// own model of the format and of the reading rules.
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "reference_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;

// The marker 0x55 and six name characters, 7 bytes in all, so what follows it in a case without a
// leader starts at offset 7. It is defined before the case tables because they copy it while they
// are being initialized, and within one source file that runs in order of definition.
const bytes name_record = {0x55, 'M', '1', 'L', '2', 'R', 'M'};

// Strings the parts of an image together in order, so that a case can show its records one by one,
// broken ones included.
bytes joined(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct text_case {
    const char* name;
    bytes image;
    // The whole report but for the picture.
    std::string report;
};

// GoogleTest finds this by the argument's type when it prints a parameter, so it has to stay in
// the type's namespace. Without it a failure would show the image as raw bytes.
void PrintTo(const text_case& c, std::ostream* os)
{
    *os << c.name;
}

// The report without the memory picture, which has its own table.
std::string without_picture(const std::string& report)
{
    const auto from = report.find("memory map, one cell");
    const auto to = report.find("  legend:");
    // A report that lacks either mark is returned whole, so a missing picture does not hide the
    // rest of the text from the comparison.
    if (from == std::string::npos || to == std::string::npos) {
        return report;
    }
    // The cut runs from the picture's heading through the end of the legend's line, which is found
    // by looking for the first line break after the legend's start.
    return report.substr(0, from) + report.substr(report.find('\n', to) + 1);
}

// Offsets count from the file's first byte. The name record takes 7 bytes and an end record 3, its
// address low byte first: 0x34, 0x12 is entry 0x1234. A block has 5 bytes around its data, so a
// count of 0x10 makes 21, and the cut one has 6 of them. With one data byte a block is 6 bytes,
// which puts the end record at 13 and the stray byte at 16.
const text_case reader_cases[] = {
    {"the_file_ends_in_the_leader",
     {0x00, 0x00},
     "image: 2 bytes, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 2: not a block image: the file ends in the leader\n"},
    {"the_sync_byte_first", joined({{0xA5}, name_record, {0x78, 0x00, 0x00}}),
     "image: 11 bytes, leader of 0 zero bytes and the sync byte skipped, name M1L2RM, 0 blocks, entry 0x0000\n"
     "sound\n"},
    {"the_sync_byte_alone",
     {0xA5},
     "image: 1 byte, leader of 0 zero bytes and the sync byte skipped, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 1: not a block image: the file ends after the sync byte\n"},
    {"the_sync_byte_then_a_wrong_byte",
     {0xA5, 0x01},
     "image: 2 bytes, leader of 0 zero bytes and the sync byte skipped, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 1: not a block image: byte 0x01 after the sync byte, not a name record\n"},
    {"the_sync_byte_then_a_block_marker",
     {0xA5, 0x3C},
     "image: 2 bytes, leader of 0 zero bytes and the sync byte skipped, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 1: not a block image: byte 0x3C after the sync byte, not a name record\n"},
    {"a_leader_then_a_wrong_byte",
     {0x00, 0x00, 0x00, 0x7F},
     "image: 4 bytes, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 3: not a block image: byte 0x7F after the leader, not the sync byte 0xA5\n"},
    {"the_name_record_then_one_stray_byte", joined({name_record, {0x01}}),
     "image: 8 bytes, name M1L2RM, 0 blocks, entry none\n"
     "2 problems:\n  offset 7: byte 0x01 where a block or the end record must start (1 byte skipped)\n"
     "  offset 8: no end record\n"},
    // The count is the second byte of a block, not the third.
    {"a_block_cut_short_whose_address_is_small", joined({name_record, {0x3C, 0x10, 0x01, 0x00, 0xAA, 0xBB}}),
     "image: 13 bytes, name M1L2RM, 0 blocks, entry none\n"
     "1 problem:\n  offset 7: block 1 cut short by the end of the file (6 of 21 bytes)\n"},
    {"a_block_cut_after_its_marker", joined({name_record, {0x3C}}),
     "image: 8 bytes, name M1L2RM, 0 blocks, entry none\n"
     "1 problem:\n  offset 7: block 1 cut short by the end of the file (1 byte)\n"},
    {"four_bytes_of_no_image",
     {0x01, 0x02, 0x03, 0x04},
     "image: 4 bytes, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 0: not a block image: no name record (0x55) at the start\n"},
    {"bytes_after_the_end_record_count_in_the_size", joined({name_record, {0x78, 0x00, 0x00, 0x01, 0x02}}),
     "image: 12 bytes, name M1L2RM, 0 blocks, entry 0x0000\n"
     "1 problem:\n  offset 10: 2 bytes after the end record\n"},
    {"an_entry_of_0x1234", joined({name_record, {0x78, 0x34, 0x12}}),
     "image: 10 bytes, name M1L2RM, 0 blocks, entry 0x1234\nsound\n"},
    {"one_block_one_problem",
     joined({name_record, romblk_test::build_blocks({{0x0100, {1}}}), {0x78, 0x00, 0x00, 0x00}}),
     "image: 17 bytes, name M1L2RM, 1 block, entry 0x0000\n"
     "blocks:\n     block     offset  addresses      count  stored  computed\n"
     "         1          7  0x0100-0x0100      1    0x02      0x02\n"
     "load map:\n  0x0100-0x0100        1 byte        1 block\n"
     "1 problem:\n  offset 16: 1 byte after the end record\n"},
    // Names as six characters: printable ASCII as it is, the rest and the
    // backslash as \xNN.
    {"name_bytes_at_the_edges_of_printable", joined({{0x55, 0x1F, 0x20, 0x5C, 0x7E, 0x7F, 0x80}, {0x78, 0x00, 0x00}}),
     "image: 10 bytes, name \\x1F \\x5C~\\x7F\\x80, 0 blocks, entry 0x0000\nsound\n"},
    {"a_name_cut_short",
     {0x55, 'A', 'B'},
     "image: 3 bytes, name none, 0 blocks, entry none\n"
     "1 problem:\n  offset 0: name record cut short by the end of the file (3 of 7 bytes)\n"},
};

class reader_text : public testing::TestWithParam<text_case> {};

TEST_P(reader_text, reports_each_edge_in_its_words)
{
    const auto& c = GetParam();
    // The in-memory run lists the blocks too: its heading after the summary.
    std::string expected = c.report;
    const std::string heading = "blocks:\n     block     offset  addresses      count  stored  computed\n";
    // Cases without blocks leave the heading out of their text, and it is put in here, right after
    // the first line. The case with a block spells it out already and must not get a second one.
    if (expected.find(heading) == std::string::npos) {
        expected.insert(expected.find('\n') + 1, heading);
    }
    // The second run below hands over the image one byte at a time, so that each record and each
    // error is met across the edge of a piece.
    EXPECT_EQ(without_picture(romblk_test::dump_in_memory(c.image).report), expected);
    // In any pieces, the same.
    EXPECT_EQ(without_picture(romblk_test::dump_in_memory(c.image, 1).report), expected);
}

// The case's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores and wants no duplicates. New cases must keep to that.
INSTANTIATE_TEST_SUITE_P(dump, reader_text, testing::ValuesIn(reader_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Blocks to load and the picture they must give. A row covers 0x1000 addresses in 64 cells of 64
// bytes, so a byte at 0x1040 marks row 1, cell 1, and the 2,048 bytes of filler take 32 cells of
// row 3.
struct picture_case {
    const char* name;
    std::vector<block> blocks;
    // Row number and its 64 cells, for the rows that are not all '.'.
    std::vector<std::pair<unsigned, std::string>> rows;
};

void PrintTo(const picture_case& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a row of 64 dots with the given cells marked; a cell number must be below 64, as the
// index is not checked.
std::string cells(std::initializer_list<std::pair<std::size_t, char>> marks)
{
    std::string row(64, '.');
    for (const auto& [cell, mark] : marks) {
        row[cell] = mark;
    }
    return row;
}

// Gives one address the wanted number of separate loads. The byte at 0x8000 is loaded just as
// often, so it needs a mark of its own in the expected rows.
std::vector<block> loaded_times(std::uint16_t address, std::size_t times)
{
    std::vector<block> blocks;
    for (std::size_t i = 0; i < times; ++i) {
        blocks.push_back({address, {static_cast<std::uint8_t>(i)}});
        // Another range between, so that each load is a range of its own.
        blocks.push_back({0x8000, {0}});
    }
    return blocks;
}

// 256 loads are the count at which an 8-bit counter would be back at 0 and the cell would look
// empty. F stands for filler loaded once at the image's end; a cell with data under the filler is
// marked * instead.
const picture_case picture_cases[] = {
    {"a_byte_loaded_once", {{0x1000, {1}}}, {{1, cells({{0, '#'}})}}},
    {"a_byte_loaded_twice",
     {{0x1000, {1}}, {0x2000, {2}}, {0x1000, {3}}},
     {{1, cells({{0, '*'}})}, {2, cells({{0, '#'}})}}},
    {"a_byte_loaded_256_times", loaded_times(0x1040, 256), {{1, cells({{1, '*'}})}, {8, cells({{0, '*'}})}}},
    {"data_at_0x3000_without_the_filler", {{0x3000, {1}}}, {{3, cells({{0, '#'}})}}},
    {"the_filler", romblk_test::with_filler({}), {{3, std::string(32, 'F') + std::string(32, '.')}}},
    {"the_filler_over_data",
     romblk_test::with_filler({{0x3040, {1}}}),
     {{3, "F*" + std::string(30, 'F') + std::string(32, '.')}}},
    {"the_filler_and_a_byte_at_0x3800",
     romblk_test::with_filler({{0x3800, {1}}}),
     {{3, std::string(32, 'F') + "#" + std::string(31, '.')}}},
    {"filler_bytes_that_are_not_last",
     [] {
         // A block after the filler means the image no longer ends in it, so its 32 cells are
         // expected as plain data, marked #.
         auto blocks = romblk_test::with_filler({});
         blocks.push_back({0x0000, {1}});
         return blocks;
     }(),
     {{0, cells({{0, '#'}})}, {3, std::string(32, '#') + std::string(32, '.')}}},
};

class picture : public testing::TestWithParam<picture_case> {};

// Checks all 16 rows, not just those a case lists, so a mark in a row that should be empty fails
// too.
TEST_P(picture, marks_each_cell_by_its_loads)
{
    const auto& c = GetParam();
    const std::string report = romblk_test::dump_in_memory(romblk_test::build_image(c.blocks)).report;
    for (unsigned row = 0; row < 16; ++row) {
        char label[16];
        // The label is 9 characters, such as two spaces, 0x3000 and one space, and fits the 16
        // with its closing zero.
        std::snprintf(label, sizeof label, "  0x%04X ", row * 0x1000U);
        std::string expected(64, '.');
        for (const auto& [number, text] : c.rows) {
            if (number == row) {
                expected = text;
            }
        }
        // Label, cells and line break are looked for as one string, which pins the row's length to
        // 64 cells as well as its marks.
        EXPECT_NE(report.find(label + expected + "\n"), std::string::npos) << "row " << row << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(dump, picture, testing::ValuesIn(picture_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// What the HEX output must hold: every block's bytes in file order, but the
// filler that ends a romblk image, in records that never cross a block's
// end; judged by the reading rules' model.
struct hex_case {
    const char* name;
    std::vector<block> blocks;
    // How many of the last bytes are the filler, left out.
    std::size_t filler;
    // Record lines the HEX must hold, exactly.
    std::vector<std::string> lines;
};

void PrintTo(const hex_case& c, std::ostream* os)
{
    *os << c.name;
}

// The record line for count bytes of 0xFF at address, as the HEX output should write it. Expected
// lines have at most 16 bytes, the longest record the test accepts.
std::string ff_record(std::uint16_t address, std::size_t count)
{
    return romblk_test::hex_record_line(0, address, bytes(count, 0xFF));
}

// Blocks of 0xFF laid end to end, each starting where the one before it stopped. The sizes are
// free, so the filler's start at 0x3000 can fall on a block's edge or inside a block.
std::vector<block> pieces_of_ff(std::uint16_t start, std::initializer_list<std::size_t> sizes)
{
    std::vector<block> blocks;
    for (const std::size_t size : sizes) {
        blocks.push_back({start, bytes(size, 0xFF)});
        start = static_cast<std::uint16_t>(start + size);
    }
    return blocks;
}

// Splits a run of one value into blocks of 256 bytes, the last one shorter if size is no multiple
// of 256. 1,024 bytes from 0x3000 give four blocks, at 0x3000, 0x3100, 0x3200 and 0x3300.
std::vector<block> blocks_of(std::uint16_t start, std::size_t size, std::uint8_t value)
{
    std::vector<block> blocks;
    for (std::size_t at = 0; at < size; at += 256) {
        blocks.push_back({static_cast<std::uint16_t>(start + at), bytes(std::min<std::size_t>(256, size - at), value)});
    }
    return blocks;
}

// The bytes of data from from to to.
bytes slice(const bytes& data, std::size_t from, std::size_t to)
{
    // The end is not included: from 8 to 24 is 16 bytes. Both positions must lie within data.
    return {data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Defined ahead of hex_cases, which slices it during its own initialization. Its 40 bytes from
// 0xFFF8 are 8 up to 0xFFFF, then 16 at 0x0000 and 16 at 0x0010.
const bytes wrapping = romblk_test::rom_pattern(40);

bytes then_bytes(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes the first list by value and appends to that copy, so the caller's list is unchanged and
// file order is a, then b.
std::vector<block> then(std::vector<block> a, const std::vector<block>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only 2,048 bytes of 0xFF that end the image at 0x3000 to 0x37FF count as filler. The unaligned
// pieces run from 0x2F2E to 0x37FF, 2,258 bytes, of which 210 stay: a block of 10, then 200 from
// 0x2F38 in twelve records of 16 and one of 8 at 0x2FF8. That last record stops at 0x3000 although
// its block goes on to 0x3037.
const hex_case hex_cases[] = {
    {"sixteen_bytes_of_0xff_that_are_not_the_filler", {{0x4000, bytes(16, 0xFF)}}, 0, {ff_record(0x4000, 16)}},
    {"twenty_bytes_of_0xff", {{0x4000, bytes(20, 0xFF)}}, 0, {ff_record(0x4000, 16), ff_record(0x4010, 4)}},
    {"0xff_at_0x3000_shorter_than_the_filler",
     blocks_of(0x3000, 1024, 0xFF),
     0,
     {ff_record(0x3000, 16), ff_record(0x33F0, 16)}},
    {"two_kib_of_0xff_elsewhere", blocks_of(0x5000, 2048, 0xFF), 0, {ff_record(0x5000, 16), ff_record(0x57F0, 16)}},
    {"one_kib_at_0x3000_then_one_at_0x5000",
     then(blocks_of(0x3000, 1024, 0xFF), blocks_of(0x5000, 1024, 0xFF)),
     0,
     {ff_record(0x33F0, 16), ff_record(0x53F0, 16)}},
    {"a_block_ending_in_0xff_continued_by_other_bytes",
     {{0x4000, {1, 2, 3, 0xFF, 0xFF}}, {0x4005, {7}}},
     0,
     {romblk_test::hex_record_line(0, 0x4000, {1, 2, 3, 0xFF, 0xFF}), romblk_test::hex_record_line(0, 0x4005, {7})}},
    // Records are cut from each block's first byte, whatever 0xFF ends it.
    {"records_from_the_blocks_first_byte",
     {{0x4000, then_bytes(bytes(10, 1), bytes(10, 0xFF))}},
     0,
     {romblk_test::hex_record_line(0, 0x4000, then_bytes(bytes(10, 1), bytes(6, 0xFF))), ff_record(0x4010, 4)}},
    // No record runs past 0xFFFF, where other HEX readers would go on at 0x10000.
    {"a_block_past_0xffff_is_cut_there",
     {{0xFFF8, wrapping}},
     0,
     {romblk_test::hex_record_line(0, 0xFFF8, slice(wrapping, 0, 8)),
      romblk_test::hex_record_line(0, 0x0000, slice(wrapping, 8, 24)),
      romblk_test::hex_record_line(0, 0x0010, slice(wrapping, 24, 40))}},
    {"the_filler_after_data",
     romblk_test::with_filler({{0x2000, {5, 6}}}),
     2048,
     {romblk_test::hex_record_line(0, 0x2000, {5, 6})}},
    {"0xff_pieces_before_the_filler_256_aligned",
     pieces_of_ff(0x2F00, {256, 256, 256, 256, 256, 256, 256, 256, 100, 156}),
     2048,
     {ff_record(0x2F00, 16), ff_record(0x2FF0, 16)}},
    {"0xff_pieces_before_the_filler_unaligned",
     pieces_of_ff(0x2F2E, {10, 256, 256, 256, 256, 256, 256, 256, 200, 256}),
     2048,
     {ff_record(0x2F2E, 10), ff_record(0x2F38, 16), ff_record(0x2FF8, 8)}},
    {"a_sixteen_byte_block",
     {{0x1234, romblk_test::rom_pattern(16)}},
     0,
     {romblk_test::hex_record_line(0, 0x1234, romblk_test::rom_pattern(16))}},
};

class hex_text : public testing::TestWithParam<hex_case> {};

// Judges the output three ways: given lines must appear in it, the bytes read back must equal the
// blocks' bytes, and no record may join bytes of two blocks.
TEST_P(hex_text, holds_every_byte_but_the_filler_in_records_within_blocks)
{
    const auto& c = GetParam();
    const auto dumped = romblk_test::dump_in_memory(romblk_test::build_image(c.blocks));
    for (const std::string& line : c.lines) {
        // The failure text shows only the first 2,000 characters, as some cases give thousands.
        EXPECT_NE(dumped.hex.find(line), std::string::npos) << line << "\n" << dumped.hex.substr(0, 2000);
    }
    ASSERT_TRUE(dumped.hex.ends_with(":00000001FF\r\n"));
    // The bytes, in file order, but the filler.
    bytes expected;
    for (const block& b : c.blocks) {
        expected.insert(expected.end(), b.data.begin(), b.data.end());
    }
    // Cutting from the end works because the filler, where a case has one, is the last thing in
    // its blocks. The case's filler must not exceed the bytes gathered.
    expected.resize(expected.size() - c.filler);
    // The output is read back by the tests' own model, so an error shared by the tool's writer and
    // reader would not cancel out.
    auto read = romblk_test::reference_pass(from_string(dumped.hex));
    // The end-of-file record, last, places no byte.
    ASSERT_FALSE(read.runs.empty());
    EXPECT_TRUE(read.runs.back().data.empty());
    // Removed so that the loops below see data records only, where an empty one is an error.
    read.runs.pop_back();
    bytes got;
    for (const auto& run : read.runs) {
        EXPECT_FALSE(run.data.empty()) << "no empty record";
        EXPECT_LE(run.data.size(), 16U);
        got.insert(got.end(), run.data.begin(), run.data.end());
    }
    // An empty text means that the model found nothing to warn about, such as a wrong checksum in
    // a record just written.
    EXPECT_EQ(read.warnings, "");
    EXPECT_EQ(got, expected);
    // No record past its block's bytes: each run lies inside one block.
    std::size_t run = 0;
    std::size_t used = 0;
    // Walks blocks and records side by side, taking each record off what is left of the current
    // block. A block of 20 bytes takes 16 and then 4. If the blocks of 5 bytes and 1 byte at
    // 0x4000 came out as one record of 6, the check would fail on 6 against 5. The filler's blocks
    // have no records, so the walk ends when the records run out.
    for (const block& b : c.blocks) {
        std::size_t left = b.data.size();
        while (left > 0 && run < read.runs.size()) {
            const std::size_t size = read.runs[run].data.size() - used;
            ASSERT_LE(size, left) << "a record crosses the end of the block at " << b.address;
            left -= size;
            used = 0;
            ++run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(dump, hex_text, testing::ValuesIn(hex_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Follows the path from blocks through the load map and the chosen range to the written bytes,
// with no image file in between.
TEST(binary, holds_the_loaded_memory_over_its_range)
{
    struct binary_case {
        const char* name;
        std::vector<block> blocks;
        std::optional<std::uint16_t> from;
        std::optional<std::uint16_t> to;
        std::uint8_t fill;
        bytes expected;
    };
    // The end address is included, so with nothing loaded an end of 3 gives 4 fill bytes, from 0
    // to 3. Without given ends the range runs from the lowest loaded address to the highest; a
    // start of 0x1232 adds two fill bytes before the one at 0x1234.
    const binary_case cases[] = {
        {"nothing_loaded", {}, {}, {}, 0xFF, {}},
        {"nothing_loaded_to_alone", {}, {}, 3, 0xAA, bytes(4, 0xAA)},
        {"one_byte_at_0x0100", {{0x0100, {7}}}, {}, {}, 0xFF, {7}},
        {"one_byte_at_0x1234", {{0x1234, {9}}}, {}, {}, 0xFF, {9}},
        {"one_byte_from_below", {{0x1234, {9}}}, 0x1232, {}, 0x00, {0, 0, 9}},
        {"a_gap_filled", {{0x0010, {1}}, {0x0013, {2}}}, {}, {}, 0x5A, {1, 0x5A, 0x5A, 2}},
        {"the_last_load_wins", {{0x0010, {1, 2}}, {0x0011, {3}}}, {}, {}, 0xFF, {1, 3}},
        {"a_block_wrapping_past_0xffff",
         {{0xFFFF, {1, 2}}},
         {},
         {},
         0xFF,
         [] {
             // A block of two bytes at 0xFFFF loads 0xFFFF and 0x0000, the highest and the lowest
             // address. The range is then all 65,536 addresses, with fill in all but those two.
             bytes all(0x10000, 0xFF);
             all[0] = 2;
             all[0xFFFF] = 1;
             return all;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No receiver for the map's lines is given, as only the memory and the range are looked at
        // here.
        romblk::dump::load_map map(nullptr);
        for (const block& b : c.blocks) {
            map.block(b.address, b.data);
        }
        map.finish();
        const auto range = romblk::dump::choose_binary_range(map, c.from, c.to);
        romblk_test::memory_sink out;
        romblk::dump::write_binary(out, map.memory(), range, c.fill);
        EXPECT_EQ(out.bytes, c.expected);
    }
}

TEST(load_map, splits_a_range_longer_than_4_gib_at_the_filler)
{
#if defined(ROMBLK_EMULATED) || defined(ROMBLK_SANITIZED)
    // GTEST_SKIP returns from the test at once, so in such a build the loop below is compiled but
    // not run.
    GTEST_SKIP() << "4 GiB through the model takes minutes emulated or sanitized";
#endif
    // 2^32 + 0x3800 bytes from 0x0000 in one range, all 0xFF at its end:
    // the data line counts them whole, past 32 bits, and the filler follows.
    struct lines final : romblk::dump::map_lines {
        // Keeps four plain values for each line, which can then be compared with a tuple in one
        // check.
        void range(const romblk::dump::map_range& range) override
        {
            seen.push_back({range.start, range.bytes, range.blocks, range.filler});
        }
        std::vector<std::tuple<unsigned, std::uint64_t, std::uint64_t, bool>> seen;
    } recorded;
    romblk::dump::load_map map(&recorded);
    const bytes data(256, 0xFF);
    // The 1 is made 64 bits wide before the shift, which would not fit an int. The sum is
    // 16,777,272 blocks of 256 bytes.
    const std::uint64_t blocks = ((std::uint64_t{1} << 32) + 0x3800) / 256;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        // The cast wraps the address to 0x0000 after each 256 blocks. The map must take that step
        // as going on and not as a new range, or more than two lines would come out. The last
        // block starts at 0x3700 and ends at 0x37FF, where the filler ends.
        map.block(static_cast<std::uint16_t>(i * 256), data);
    }
    // Until this call another block could follow, and the closing 0xFF bytes would then be data,
    // so the split can only be settled here.
    map.finish();
    ASSERT_EQ(recorded.seen.size(), 2U);
    // The last 8 blocks, 0x800 bytes, go to the filler's line, which leaves 2^32 + 0x3000 bytes
    // for the data. A 32-bit count would show just 0x3000.
    EXPECT_EQ(recorded.seen[0], std::make_tuple(0x0000U, (std::uint64_t{1} << 32) + 0x3000, blocks - 8, false));
    EXPECT_EQ(recorded.seen[1], std::make_tuple(0x3000U, std::uint64_t{0x800}, std::uint64_t{8}, true));
    EXPECT_TRUE(map.ends_in_filler());
}

} // namespace
