// SPDX-License-Identifier: MIT
// The loaded memory as a raw binary over its range, and the range.
#include "binary_writer.h"
#include "image_format.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using romblk::dump::load_map;
using romblk_test::block;
using romblk_test::bytes;

// Checks which address range is chosen for a raw binary and which bytes are then written for it.
// Both tests load a case's blocks into a load_map in order, call finish, and pass the map with the
// optional ends to choose_binary_range. One test goes on to write_binary and compares the bytes
// collected in memory, while the other compares the range itself with the table range_cases.
struct range_case {
    const char* name;
    std::vector<block> blocks;
    std::optional<std::uint16_t> from;
    std::optional<std::uint16_t> to;
    romblk::dump::binary_range range;
};

// Both ends are inclusive. An end that is not given comes from the loaded bytes, or, for a lone
// upper end with nothing loaded, from address 0. Having no range is not in itself a fault: with
// nothing loaded and nothing given, any is false and the fault is none.
const range_case range_cases[] = {
    {"nothing_loaded_and_nothing_given", {}, {}, {}, {0, 0, false, romblk::dump::range_fault::none}},
    {"nothing_loaded_from_alone", {}, 5, {}, {0, 0, false, romblk::dump::range_fault::nothing_loaded}},
    {"nothing_loaded_to_alone", {}, {}, 0x0F, {0, 0x0F, true, romblk::dump::range_fault::none}},
    {"one_byte_at_0x0100", {{0x0100, {1}}}, {}, {}, {0x0100, 0x0100, true, romblk::dump::range_fault::none}},
    {"one_byte_at_0x1234", {{0x1234, {1}}}, {}, {}, {0x1234, 0x1234, true, romblk::dump::range_fault::none}},
    {"from_above_the_highest",
     {{0x1234, {1}}},
     0x1235,
     {},
     {0x1235, 0x1234, false, romblk::dump::range_fault::from_above_loaded}},
    {"from_at_the_highest", {{0x1234, {1}}}, 0x1234, {}, {0x1234, 0x1234, true, romblk::dump::range_fault::none}},
    {"to_below_the_lowest",
     {{0x1234, {1}}},
     {},
     0x1233,
     {0x1234, 0x1233, false, romblk::dump::range_fault::to_below_loaded}},
    {"both_given_over_nothing_loaded",
     {{0x1234, {1}}},
     0x8000,
     0x8001,
     {0x8000, 0x8001, true, romblk::dump::range_fault::none}},
};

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
    // An upper end of 3 with nothing loaded expects four fill bytes, for addresses 0 to 3.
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
             // The block's second byte wraps to address 0, so the lowest loaded address is 0 and
             // the highest 0xFFFF. The binary therefore spans all 65536 bytes, with fill between
             // the two.
             bytes all(0x10000, 0xFF);
             all[0] = 2;
             all[0xFFFF] = 1;
             return all;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        romblk::dump::load_map map(nullptr);
        // The order of the blocks matters: in the_last_load_wins the 3 loaded later at 0x0011
        // replaces the 2 from the first block.
        for (const block& b : c.blocks) {
            map.block(b.address, b.data);
        }
        map.finish();
        const auto range = romblk::dump::choose_binary_range(map, c.from, c.to);
        romblk_test::memory_sink out;
        // The fill value enters only here, so it shows up at addresses in the range that no block
        // loaded, such as 0x0011 and 0x0012 in a_gap_filled.
        romblk::dump::write_binary(out, map.memory(), range, c.fill);
        EXPECT_EQ(out.bytes, c.expected);
    }
}

TEST(binary_range, is_what_is_loaded_or_given_or_a_fault)
{
    for (const auto& c : range_cases) {
        SCOPED_TRACE(c.name);
        load_map map(nullptr);
        for (const block& b : c.blocks) {
            map.block(b.address, b.data);
        }
        map.finish();
        const auto range = romblk::dump::choose_binary_range(map, c.from, c.to);
        EXPECT_EQ(range.fault, c.range.fault);
        EXPECT_EQ(range.any, c.range.any);
        // The ends are compared only when there is a range; for the fault cases the table's first
        // and last are not checked.
        if (range.any) {
            EXPECT_EQ(range.first, c.range.first);
            EXPECT_EQ(range.last, c.range.last);
        }
    }
}

} // namespace
