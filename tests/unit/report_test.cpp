// SPDX-License-Identifier: MIT
// The report as text: the reader's edges in the report's words, names at
// the edges of printable, the memory picture's cells, and its lines past
// 1 MiB in order; judged by golden text.
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "report_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;

// The marker and six name characters make seven bytes, which is why the first record after the
// name is at offset 7 in the expected reports.
const bytes name_record = {0x55, 'M', '1', 'L', '2', 'R', 'M'};

bytes joined(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct text_case {
    const char* name;
    bytes image;
    // The whole report but for the picture.
    std::string report;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of
// dumping its bytes.
void PrintTo(const text_case& c, std::ostream* os)
{
    *os << c.name;
}

// The report without the memory picture, which has its own table.
std::string without_picture(const std::string& report)
{
    // The cut runs from the picture's heading through the end of its legend line, so what follows,
    // the problems or the verdict, stays joined to what came before. A report that lacks either
    // mark comes back whole.
    const auto from = report.find("memory map, one cell");
    const auto to = report.find("  legend:");
    if (from == std::string::npos || to == std::string::npos) {
        return report;
    }
    return report.substr(0, from) + report.substr(report.find('\n', to) + 1);
}

// Offsets count from the start of the file, leader and sync byte included. In
// one_block_one_problem the block starts at 7 and takes 6 bytes: marker, count, two address bytes,
// one data byte and the checksum, 0x00 + 0x01 + 0x01 = 0x02. The end record fills 13 to 15, which
// leaves the extra byte at 16. In the block cut short, the count 0x10 makes a record of 5 + 16 =
// 21 bytes, of which 13 - 7 = 6 are there. Addresses are stored low byte first, so 0x34, 0x12 is
// entry 0x1234.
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
    // Cases without blocks leave the heading out of their text, and it goes in right after the
    // first newline, which ends the summary line. A case that has block lines spells the heading
    // out itself and must not get a second one.
    if (expected.find(heading) == std::string::npos) {
        expected.insert(expected.find('\n') + 1, heading);
    }
    EXPECT_EQ(without_picture(romblk_test::dump_in_memory(c.image).report), expected);
    // In any pieces, the same.
    EXPECT_EQ(without_picture(romblk_test::dump_in_memory(c.image, 1).report), expected);
}

INSTANTIATE_TEST_SUITE_P(dump, reader_text, testing::ValuesIn(reader_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A row stands for 0x1000 addresses and a cell for 64 of them, so address 0x3040 is row 3, cell 1,
// and 0x3800 is row 3, cell 32.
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

// Starts from an empty row and sets the marked cells. A cell number must be below 64, as the index
// is not checked.
std::string cells(std::initializer_list<std::pair<std::size_t, char>> marks)
{
    std::string row(64, '.');
    for (const auto& [cell, mark] : marks) {
        row[cell] = mark;
    }
    return row;
}

// The block at 0x8000 is loaded as many times as the one asked for, so a picture made from these
// blocks has a mark in row 8 too.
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

// A # stands for addresses loaded once, a * for a cell with an address loaded more than once, and
// F for the filler. The filler is 0x800 bytes from 0x3000, thus 32 cells, half a row. Over the
// byte at 0x3040 it is a second load, so that cell turns to *. The same bytes followed by another
// block are plain data and get #. The case of 256 loads is where a count kept in eight bits would
// come round to 0 and the cell would look empty.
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
         auto blocks = romblk_test::with_filler({});
         blocks.push_back({0x0000, {1}});
         return blocks;
     }(),
     {{0, cells({{0, '#'}})}, {3, std::string(32, '#') + std::string(32, '.')}}},
};

class picture : public testing::TestWithParam<picture_case> {};

TEST_P(picture, marks_each_cell_by_its_loads)
{
    const auto& c = GetParam();
    const std::string report = romblk_test::dump_in_memory(romblk_test::build_image(c.blocks)).report;
    // All 16 rows are checked, not just the listed ones, so a stray mark elsewhere in the picture
    // fails the test as well.
    for (unsigned row = 0; row < 16; ++row) {
        char label[16];
        // The label takes 9 characters and the terminator, as the highest row, 0xF000, still has
        // four digits.
        std::snprintf(label, sizeof label, "  0x%04X ", row * 0x1000U);
        std::string expected(64, '.');
        for (const auto& [number, text] : c.rows) {
            if (number == row) {
                expected = text;
            }
        }
        // The label in front and the newline behind pin the row to exactly 64 cells; a longer or
        // shorter one does not match.
        EXPECT_NE(report.find(label + expected + "\n"), std::string::npos) << "row " << row << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(dump, picture, testing::ValuesIn(picture_cases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

using romblk::dump::load_map;
using romblk_test::block;
using romblk_test::bytes;

// The report past its 1 MiB in memory: the stores of the tests keep it
// whole, and the program's spool must give the same (the e2e suite).
TEST(report, block_and_problem_lines_past_one_mebibyte_in_order)
{
    // The addresses step by 3 while a block holds one byte, so neighbouring blocks do not join and
    // the load map grows long as well. From block 21846 on, i * 3 passes 0xFFFF and the cast
    // brings the address round to the start of memory.
    std::vector<block> blocks;
    for (std::size_t i = 0; i < 24000; ++i) {
        blocks.push_back({static_cast<std::uint16_t>(i * 3), {static_cast<std::uint8_t>(i)}});
    }
    bytes image = romblk_test::build_image(blocks);
    // Bad checksums of every other block: problem lines of mixed lengths.
    for (std::size_t i = 0, at = 7; i < blocks.size(); ++i, at += 6) {
        if (i % 2 == 0) {
            // Adding 1 gives a different byte even at 0xFF, which becomes 0x00, so the 12000
            // blocks with an even index all turn bad.
            image[at + 5] = static_cast<std::uint8_t>(image[at + 5] + 1);
        }
    }
    const auto dumped = romblk_test::dump_in_memory(image);
    EXPECT_EQ(dumped.problems, 12000U);
    std::size_t block_lines = 0;
    std::size_t problem_lines = 0;
    std::size_t at = 0;
    // The walk relies on the last line ending in a newline too: find would otherwise give npos,
    // and npos + 1 is 0, the start of the report.
    while (at < dumped.report.size()) {
        const std::size_t end = dumped.report.find('\n', at);
        const std::string text = dumped.report.substr(at, end - at);
        // Four spaces before 0x occur only in front of a block line's stored checksum; lines of
        // the load map and the picture have two there. A bad block line meets both conditions but
        // is counted once.
        block_lines += text.ends_with("bad") || text.find("    0x") != std::string::npos ? 1 : 0;
        problem_lines += text.starts_with("  offset ") ? 1 : 0;
        at = end + 1;
    }
    // The size must be above 2 MiB, twice the limit this test is about, so that a smaller image
    // cannot make it pass without reaching that limit.
    EXPECT_GT(dumped.report.size(), std::size_t{1} << 21);
    EXPECT_EQ(block_lines, 24000U);
    EXPECT_EQ(problem_lines, 12000U);
    // The first block has address 0 and data 0, so its checksum is 0x00 and the raised one 0x01.
    // Searching for the heading and this line together shows that the problems start with the
    // lowest offset.
    EXPECT_NE(dumped.report.find("\n12000 problems:\n  offset 7: block 1 at 0x0000: checksum 0x01, computed 0x00\n"),
              std::string::npos);
}

} // namespace

namespace {

// Returns the text that make writes through a line batch. The flush has to come before the bytes
// are copied, so that lines the batch still holds are part of the result.
std::string made(const std::function<void(romblk::line_batch&)>& make)
{
    romblk_test::memory_sink out;
    romblk::line_batch lines(out);
    make(lines);
    lines.flush();
    return {out.bytes.begin(), out.bytes.end()};
}

// The lines that come by the million are what their printf forms make,
// where the values fit the layout's places and past them.
TEST(report, hot_lines_are_what_their_printf_forms_make)
{
    namespace say = romblk::dump::report_words;
    using romblk::formatted;
    // The big value goes into the byte count and the offsets, the small one into the columns that
    // count a range's blocks or a block's bytes.
    struct counts {
        std::uint64_t big;
        std::uint64_t small;
    };
    // The pairs sit on both sides of the column widths: 99,999,999 fills the 8 places of a byte
    // count and 100,000,000 overflows them, 9,999,999 and 10,000,000 do so for the 7 places of a
    // block count, and ten and eleven digits for an offset. A number too wide must push the line
    // out, not lose digits. The values 0, 1 and 2 check that only 1 takes the singular.
    for (const counts c :
         {counts{0, 0}, counts{1, 1}, counts{2, 2}, counts{99'999'999, 9'999'999}, counts{100'000'000, 10'000'000},
          counts{9'999'999'999, 99'999}, counts{10'000'000'000, 100'000}, counts{UINT64_MAX, 65536}}) {
        // The casts match %llu exactly, as std::uint64_t is unsigned long on some platforms.
        const auto wide = static_cast<unsigned long long>(c.big);
        const auto narrow = static_cast<unsigned long long>(c.small);
        for (const bool flag : {false, true}) {
            // The unit is padded to five characters, so that byte and bytes leave the next column
            // in the same place. The range runs from 0xFFFF to 0x00A0: a last address below the
            // first is printed as it is.
            EXPECT_EQ(
                made([&](romblk::line_batch& out) { say::range_line(out, 0xFFFF, 0x00A0, c.big, c.small, flag); }),
                formatted("  0x%04X-0x%04X %8llu %-5s %7llu %s%s\n", 0xFFFFU, 0x00A0U, wide,
                          c.big == 1 ? "byte" : "bytes", narrow, c.small == 1 ? "block" : "blocks",
                          flag ? "  ROM filler" : ""))
                << c.big << " " << c.small << " " << flag;
            // The flag works the other way round here: true adds nothing and false adds the word
            // bad. A third of the big value in the second column gives the two columns different
            // widths, as with 10,000,000,000, where the first overflows and 3,333,333,333 still
            // fits.
            EXPECT_EQ(made([&](romblk::line_batch& out) {
                          say::block_line(out, c.big, c.big / 3, 0x1234, 0xABCD, static_cast<std::size_t>(c.small),
                                          0x0F, 0xF0, flag);
                      }),
                      formatted("%10llu %10llu  0x%04X-0x%04X  %5llu    0x%02X      0x%02X%s\n", wide, wide / 3,
                                0x1234U, 0xABCDU, narrow, 0x0FU, 0xF0U, flag ? "" : "  bad"))
                << c.big << " " << c.small << " " << flag;
        }
    }
    // The four addresses differ from each other, so arguments that trade places change the text.
    EXPECT_EQ(made([](romblk::line_batch& out) { say::covers_note(out, 0x0102, 0xA0B0, 0xFFFF, 0x0000); }),
              "      covers 0x0102-0xA0B0 of 0xFFFF-0x0000\n");
    // The filler's note puts the earlier range in brackets after its own wording, unlike the plain
    // note above, so the two forms are checked separately.
    EXPECT_EQ(made([](romblk::line_batch& out) { say::filler_covers_note(out, 0x3000, 0x37FF, 0xC0DE, 0x0009); }),
              "      the filler covers 0x3000-0x37FF of your data (0xC0DE-0x0009)\n");
}

} // namespace
