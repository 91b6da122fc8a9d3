// SPDX-License-Identifier: MIT
// The load map as a model: its ranges, the earlier ranges each one covers,
// the filler decision and the loaded memory.
#include "image_format.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using romblk::dump::load_map;
using romblk::dump::map_cover;
using romblk::dump::map_range;
using romblk_test::block;
using romblk_test::bytes;

// A map line as plain data, covers and all.
struct line {
    unsigned start = 0;
    // 64 bits, because a range can be longer than the address space: one case below loads 0x10100
    // bytes in 257 blocks as a single range.
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    bool filler = false;
    // first, length, earlier start, earlier bytes, each cover.
    std::vector<std::array<std::uint64_t, 4>> covers;
    // Compares member by member, the covers and their order included, so one EXPECT_EQ on two
    // vectors of lines judges a whole map.
    bool operator==(const line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show lines that differ. A
// stream stays in hex once switched, so std::dec follows each address before a length or a count
// is written.
void PrintTo(const line& l, std::ostream* os)
{
    *os << "{0x" << std::hex << l.start << std::dec << ", " << l.bytes << " bytes, " << l.blocks << " blocks"
        << (l.filler ? ", filler" : "");
    for (const auto& c : l.covers) {
        *os << ", covers 0x" << std::hex << c[0] << std::dec << "+" << c[1] << " of 0x" << std::hex << c[2] << std::dec
            << "+" << c[3];
    }
    *os << "}";
}

// Stands in for the report: load_map calls range for each finished range, and the lines pile up in
// the order of the calls, which is the order the cases list them in.
class recorded_lines final : public romblk::dump::map_lines {
public:
    void range(const map_range& range) override
    {
        line l{range.start, range.bytes, range.blocks, range.filler, {}};
        // Each cover is flattened to four numbers in the order that line::covers documents. The
        // expected rows rely on that order, since the array has no names to catch a swap.
        for (const map_cover& c : range.covers) {
            l.covers.push_back({c.first, c.length, c.earlier_start, c.earlier_bytes});
        }
        lines.push_back(l);
    }
    std::vector<line> lines;
};

// One row of the table: the blocks to load, in file order, and what the map must say of them. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct map_case {
    const char* name;
    std::vector<block> blocks;
    std::vector<line> lines;
    bool ends_in_filler;
};

// Without this GoogleTest would show the parameter as raw bytes; the name is enough to find the
// row.
void PrintTo(const map_case& c, std::ostream* os)
{
    *os << c.name;
}

// Puts the 2048 bytes of 0xFF at 0x3000 after the given blocks. An empty list gives the filler
// alone, eight blocks of 256 bytes.
std::vector<block> filler_after(std::vector<block> blocks)
{
    return romblk_test::with_filler(std::move(blocks));
}

// The filler in blocks of uneven sizes, as romblk writes it after data that
// ends off a 256-byte boundary.
std::vector<block> uneven_filler()
{
    // The first 100 bytes move the next block to 0x3064. Seven blocks of 256 bytes follow, then
    // min cuts the one at 0x3764 to 156 bytes so that the filler ends at 0x37FF: 100 + 1792 + 156
    // = 2048 bytes in nine blocks.
    std::vector<block> blocks = {{0x3000, bytes(100, 0xFF)}};
    for (unsigned at = 0x3064; at < 0x3800; at += 256) {
        blocks.push_back({static_cast<std::uint16_t>(at), bytes(std::min(256U, 0x3800U - at), 0xFF)});
    }
    return blocks;
}

// Blocks of one byte at every second address, so that no block continues the one before and each
// makes a range of its own. The cast wraps the address: block 32768 is at 0x0000 again, and so is
// block 65536.
std::vector<block> ranges_of_one_byte(std::size_t n)
{
    std::vector<block> blocks;
    for (std::size_t i = 0; i < n; ++i) {
        blocks.push_back({static_cast<std::uint16_t>(i * 2), {1}});
    }
    return blocks;
}

const map_case map_cases[] = {
    {"one_block", {{0x0100, {1, 2, 3}}}, {{0x0100, 3, 1, false, {}}}, false},
    {"contiguous_blocks_join", {{0x0100, bytes(256, 1)}, {0x0200, {2}}}, {{0x0100, 257, 2, false, {}}}, false},
    {"a_block_wrapping_past_0xffff", {{0xFFFE, {1, 2, 3, 4}}}, {{0xFFFE, 4, 1, false, {}}}, false},
    {"a_gap_ends_a_range",
     {{0x0100, {1}}, {0x0102, {2}}},
     {{0x0100, 1, 1, false, {}}, {0x0102, 1, 1, false, {}}},
     false},
    {"a_cover_of_the_first_byte",
     {{0x1000, {1, 2}}, {0x2000, {3}}, {0x1000, {4}}},
     {{0x1000, 2, 1, false, {}}, {0x2000, 1, 1, false, {}}, {0x1000, 1, 1, false, {{0x1000, 1, 0x1000, 2}}}},
     false},
    {"a_cover_of_the_second_byte",
     {{0x1000, {1, 2}}, {0x2000, {3}}, {0x1001, {4}}},
     {{0x1000, 2, 1, false, {}}, {0x2000, 1, 1, false, {}}, {0x1001, 1, 1, false, {{0x1001, 1, 0x1000, 2}}}},
     false},
    {"two_later_blocks_over_one_range_from_its_first_byte",
     {{0x1000, bytes(256, 1)}, {0x2000, {2}}, {0x1000, bytes(16, 3)}, {0x1010, bytes(16, 4)}},
     {{0x1000, 256, 1, false, {}}, {0x2000, 1, 1, false, {}}, {0x1000, 32, 2, false, {{0x1000, 32, 0x1000, 256}}}},
     false},
    {"two_later_blocks_over_one_range_after_its_first_byte",
     {{0x1000, bytes(256, 1)}, {0x2000, {2}}, {0x1008, bytes(16, 3)}, {0x1018, bytes(16, 4)}},
     {{0x1000, 256, 1, false, {}}, {0x2000, 1, 1, false, {}}, {0x1008, 32, 2, false, {{0x1008, 32, 0x1000, 256}}}},
     false},
    {"one_range_covered_by_two_later_ones",
     {{0x1000, bytes(32, 1)}, {0x1000, bytes(8, 2)}, {0x1010, bytes(8, 3)}},
     {{0x1000, 32, 1, false, {}},
      {0x1000, 8, 1, false, {{0x1000, 8, 0x1000, 32}}},
      {0x1010, 8, 1, false, {{0x1010, 8, 0x1000, 32}}}},
     false},
    {"a_range_over_two_earlier_ones",
     {{0x1000, {1, 2}}, {0x1002, {3}}, {0x2000, {9}}, {0x1001, {4, 5}}},
     {{0x1000, 3, 2, false, {}}, {0x2000, 1, 1, false, {}}, {0x1001, 2, 1, false, {{0x1001, 2, 0x1000, 3}}}},
     false},
    {"a_range_of_exactly_64_kib", {{0x0000, bytes(0x10000, 1)}}, {{0x0000, 0x10000, 256, false, {}}}, false},
    // A cover that wraps past 0xFFFF is one cover, placed by its offset in
    // its range.
    {"a_cover_that_wraps_is_one",
     {{0xFFF0, bytes(32, 1)}, {0xFFE0, bytes(16, 2)}, {0xFFF0, bytes(32, 3)}},
     {{0xFFF0, 32, 1, false, {}}, {0xFFE0, 48, 2, false, {{0xFFF0, 32, 0xFFF0, 32}}}},
     false},
    // Data up to the filler's first address round from its last: the
    // filler covers none of it.
    {"data_all_round_to_the_filler",
     filler_after({{0x3800, bytes(0xF800, 0)}}),
     {{0x3800, 0xF800, 248, false, {}}, {0x3000, 0x800, 8, true, {}}},
     true},
    {"the_sample_shape",
     filler_after({{0x0000, bytes(0x3000, 1)}}),
     {{0x0000, 0x3000, 48, false, {}}, {0x3000, 0x800, 8, true, {}}},
     true},
    {"the_filler_alone", filler_after({}), {{0x3000, 0x800, 8, true, {}}}, true},
    {"the_filler_with_one_byte_before_it",
     filler_after({{0x2FFF, {7}}}),
     {{0x2FFF, 1, 1, false, {}}, {0x3000, 0x800, 8, true, {}}},
     true},
    {"uneven_filler_blocks", uneven_filler(), {{0x3000, 0x800, 9, true, {}}}, true},
    {"one_byte_in_the_filler_that_is_not_0xff",
     [] {
         auto blocks = filler_after({});
         blocks[3].data[17] = 0x00;
         return blocks;
     }(),
     {{0x3000, 0x800, 8, false, {}}},
     false},
    {"filler_like_data_not_last",
     [] {
         auto blocks = filler_after({});
         blocks.push_back({0x5000, {1}});
         return blocks;
     }(),
     {{0x3000, 0x800, 8, false, {}}, {0x5000, 1, 1, false, {}}},
     false},
    {"the_filler_over_data_with_data_before_0x3000_in_its_range",
     filler_after({{0x2F00, bytes(512, 1)}}),
     {{0x2F00, 512, 2, false, {}}, {0x3000, 0x800, 8, true, {{0x3000, 256, 0x2F00, 512}}}},
     true},
    {"the_filler_over_data_without_data_before_0x3000",
     filler_after({{0x3400, bytes(16, 1)}}),
     {{0x3400, 16, 1, false, {}}, {0x3000, 0x800, 8, true, {{0x3400, 16, 0x3400, 16}}}},
     true},
    // A cover that ends where the filler begins: the filler's line has none.
    {"a_cover_ending_at_the_filler_edge",
     filler_after({{0x2FF0, bytes(16, 1)}, {0x2000, {9}}, {0x2FF0, bytes(16, 2)}}),
     {{0x2FF0, 16, 1, false, {}},
      {0x2000, 1, 1, false, {}},
      {0x2FF0, 16, 1, false, {{0x2FF0, 16, 0x2FF0, 16}}},
      {0x3000, 0x800, 8, true, {}}},
     true},
    // The part of a block past 0xFFFF covers what it loads over at 0x0000.
    {"a_wrapping_block_over_an_earlier_range",
     {{0x0000, {1, 2}}, {0x8000, {3}}, {0xFFFE, {4, 5, 6, 7}}},
     {{0x0000, 2, 1, false, {}}, {0x8000, 1, 1, false, {}}, {0xFFFE, 4, 1, false, {{0x0000, 2, 0x0000, 2}}}},
     false},
    // The address after a cover still belongs to the earlier range.
    {"the_address_after_a_cover_keeps_its_owner",
     {{0x1000, bytes(32, 1)}, {0x2000, {2}}, {0x1008, bytes(8, 3)}, {0x3000, {4}}, {0x1010, {5}}},
     {{0x1000, 32, 1, false, {}},
      {0x2000, 1, 1, false, {}},
      {0x1008, 8, 1, false, {{0x1008, 8, 0x1000, 32}}},
      {0x3000, 1, 1, false, {}},
      {0x1010, 1, 1, false, {{0x1010, 1, 0x1000, 32}}}},
     false},
    // Data long enough to wrap onto the filler's addresses itself.
    {"data_one_byte_under_its_own_filler",
     filler_after({{0x37FF, bytes(0xF801, 1)}}),
     {{0x37FF, 0xF801, 249, false, {}}, {0x3000, 0x800, 8, true, {{0x37FF, 1, 0x37FF, 0xF801}}}},
     true},
    {"data_wrapping_whole_under_its_own_filler",
     filler_after({{0x3000, bytes(0x10100, 1)}}),
     {{0x3000, 0x10100, 257, false, {}}, {0x3000, 0x800, 8, true, {{0x3000, 0x800, 0x3000, 0x10100}}}},
     true},
    {"a_cover_split_at_the_filler_edge",
     filler_after({{0x2FF8, bytes(16, 1)}, {0x2FF0, bytes(16, 2)}}),
     {{0x2FF8, 16, 1, false, {}},
      {0x2FF0, 16, 1, false, {{0x2FF8, 8, 0x2FF8, 16}}},
      {0x3000, 0x800, 8, true, {{0x3000, 8, 0x2FF8, 16}}}},
     true},
};

class load_map_lines : public testing::TestWithParam<map_case> {};

// Feeds each row to two models, one that reports its lines and one that has nowhere to report
// them, and checks that both end with the same memory and the same filler decision.
TEST_P(load_map_lines, give_each_range_its_blocks_covers_and_filler)
{
    const auto& c = GetParam();
    recorded_lines lines;
    load_map map(&lines);
    for (const block& b : c.blocks) {
        // A row may give more bytes at once than a block can hold, so they are loaded in pieces of
        // at most 256. The expected block counts are counts of these pieces: 0x3000 bytes make 48,
        // and 0xF801 bytes make 249, the last with one byte.
        for (std::size_t at = 0; at < b.data.size(); at += 256) {
            const std::size_t size = std::min<std::size_t>(256, b.data.size() - at);
            // The cast keeps the address within 16 bits when a row runs past 0xFFFF: data at
            // 0x3000 reaches 0x10000 after 0xD000 bytes, and that piece is loaded at 0x0000.
            map.block(static_cast<std::uint16_t>(b.address + at), std::span(b.data).subspan(at, size));
        }
    }
    // Must come before the checks: until the last block is in, the last range can still grow, and
    // whether it is the filler is not settled.
    map.finish();
    EXPECT_EQ(lines.lines, c.lines);
    EXPECT_EQ(map.ends_in_filler(), c.ends_in_filler);
    // Without its lines the model still keeps the memory and the filler.
    load_map bare(nullptr);
    // The same pieces as above, so that a difference between the two models can only come from the
    // missing map_lines.
    for (const block& b : c.blocks) {
        for (std::size_t at = 0; at < b.data.size(); at += 256) {
            const std::size_t size = std::min<std::size_t>(256, b.data.size() - at);
            bare.block(static_cast<std::uint16_t>(b.address + at), std::span(b.data).subspan(at, size));
        }
    }
    bare.finish();
    EXPECT_EQ(bare.ends_in_filler(), c.ends_in_filler);
    EXPECT_EQ(bare.memory().bytes, map.memory().bytes);
    // Loads counts how often each address was written, so this also catches a model that ends with
    // the right bytes but skipped or repeated a load.
    EXPECT_EQ(bare.memory().loads, map.memory().loads);
}

// The generator names each test after its row, so a failure or a filter shows the case and not an
// index.
INSTANTIATE_TEST_SUITE_P(dump, load_map_lines, testing::ValuesIn(map_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(load_map, blocks_in_256_byte_pieces_count_as_blocks)
{
    // A range 64 KiB + 1 long: one line, flagged as wrapping, in 257 blocks.
    recorded_lines lines;
    load_map map(&lines);
    const bytes piece(256, 5);
    // 256 blocks of 256 bytes fill 0x0000 to 0xFFFF exactly once, leaving the next address at
    // 0x10000, which is 0x0000 in 16 bits.
    for (unsigned i = 0; i < 256; ++i) {
        map.block(static_cast<std::uint16_t>(i * 256), piece);
    }
    // Starts where the range ended, so it joins as block 257 instead of opening a new range.
    map.block(0x0000, bytes{6});
    map.finish();
    ASSERT_EQ(lines.lines.size(), 1U);
    // The cover list is empty although 0x0000 is loaded twice: a range that wraps onto itself
    // covers no earlier range.
    EXPECT_EQ(lines.lines[0], (line{0x0000, 0x10001, 257, false, {}}));
    // The second load shows in the count and in the byte, where the later 6 replaces the 5; the
    // neighbour at 0x0001 was loaded once.
    EXPECT_EQ(map.memory().loads[0x0000], 2);
    EXPECT_EQ(map.memory().loads[0x0001], 1);
    EXPECT_EQ(map.memory().bytes[0x0000], 6);
}

// 65,537 is one more than 16 bits can number, and the addresses go round twice on the way: ranges
// 32768 and 65536, counted from zero, both start at 0x0000.
TEST(load_map, many_ranges_each_their_own_line)
{
    recorded_lines lines;
    load_map map(&lines);
    for (const block& b : ranges_of_one_byte(65537)) {
        map.block(b.address, b.data);
    }
    map.finish();
    ASSERT_EQ(lines.lines.size(), 65537U);
    // Past 0xFFFF the ranges load over the first ones again.
    EXPECT_EQ(lines.lines[32768], (line{0x0000, 1, 1, false, {{0x0000, 1, 0x0000, 1}}}));
    EXPECT_EQ(lines.lines.back(), (line{0x0000, 1, 1, false, {{0x0000, 1, 0x0000, 1}}}));
}

// Range 1 stays the owner of its address past 65,536 ranges: an ordinal
// that wrapped would name another range, or none.
TEST(load_map, a_cover_past_65536_ranges_names_range_one)
{
    recorded_lines lines;
    load_map map(&lines);
    map.block(0x0000, bytes{1});
    // 69,998 ranges at other addresses, each loading over an earlier one.
    for (std::size_t i = 0; i < 69998; ++i) {
        // Even addresses from 2 to 60000, so no two blocks join and none touches 0x0000. That
        // address is loaded by the first and the last block alone, which leaves range 1 as the
        // only one the last cover can name.
        map.block(static_cast<std::uint16_t>(2 + 2 * (i % 30000)), bytes{2});
    }
    map.block(0x0000, bytes{3});
    map.finish();
    // 1 + 69,998 + 1 ranges, well past the 65,536 that a 16-bit ordinal can tell apart.
    ASSERT_EQ(lines.lines.size(), 70000U);
    EXPECT_EQ(lines.lines.back(), (line{0x0000, 1, 1, false, {{0x0000, 1, 0x0000, 1}}}));
}

// The second block of a range that wraps past 0xFFFF loads over an earlier
// range that wraps too: one cover, of that range, whole.
TEST(load_map, a_wrapping_range_over_an_earlier_wrapping_one)
{
    recorded_lines lines;
    load_map map(&lines);
    // Loads 0xFFF8 to 0xFFFF and then 0x0000 to 0x0007.
    map.block(0xFFF8, bytes(16, 1));
    map.block(0x1000, bytes(4, 9));
    map.block(0xFFF0, bytes(16, 2));
    // Continues the block at 0xFFF0, so both are one range of 32 bytes. The first block covers
    // eight bytes from 0xFFF8 and this one eight from 0x0000; the two parts meet across 0xFFFF and
    // must come out as one cover of 16.
    map.block(0x0000, bytes(16, 3));
    map.finish();
    ASSERT_EQ(lines.lines.size(), 3U);
    EXPECT_EQ(lines.lines[2], (line{0xFFF0, 32, 2, false, {{0xFFF8, 16, 0xFFF8, 16}}}));
}

} // namespace
