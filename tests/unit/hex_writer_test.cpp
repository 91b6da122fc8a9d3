// SPDX-License-Identifier: MIT
// Intel HEX of an image: the block HEX's record lines, judged by the
// reading rules' model, and the memory HEX's.
#include "hex_writer.h"
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "reference_pass.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;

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

std::string ff_record(std::uint16_t address, std::size_t count)
{
    return romblk_test::hex_record_line(0, address, bytes(count, 0xFF));
}

std::vector<block> pieces_of_ff(std::uint16_t start, std::initializer_list<std::size_t> sizes)
{
    std::vector<block> blocks;
    for (const std::size_t size : sizes) {
        blocks.push_back({start, bytes(size, 0xFF)});
        start = static_cast<std::uint16_t>(start + size);
    }
    return blocks;
}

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
    return {data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to)};
}

const bytes wrapping = romblk_test::rom_pattern(40);

bytes then_bytes(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<block> then(std::vector<block> a, const std::vector<block>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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

TEST_P(hex_text, holds_every_byte_but_the_filler_in_records_within_blocks)
{
    const auto& c = GetParam();
    const auto dumped = romblk_test::dump_in_memory(romblk_test::build_image(c.blocks));
    for (const std::string& line : c.lines) {
        EXPECT_NE(dumped.hex.find(line), std::string::npos) << line << "\n" << dumped.hex.substr(0, 2000);
    }
    ASSERT_TRUE(dumped.hex.ends_with(":00000001FF\r\n"));
    // The bytes, in file order, but the filler.
    bytes expected;
    for (const block& b : c.blocks) {
        expected.insert(expected.end(), b.data.begin(), b.data.end());
    }
    expected.resize(expected.size() - c.filler);
    auto read = romblk_test::reference_pass(from_string(dumped.hex));
    // The end-of-file record, last, places no byte.
    ASSERT_FALSE(read.runs.empty());
    EXPECT_TRUE(read.runs.back().data.empty());
    read.runs.pop_back();
    bytes got;
    for (const auto& run : read.runs) {
        EXPECT_FALSE(run.data.empty()) << "no empty record";
        EXPECT_LE(run.data.size(), 16U);
        got.insert(got.end(), run.data.begin(), run.data.end());
    }
    EXPECT_EQ(read.warnings, "");
    EXPECT_EQ(got, expected);
    // No record past its block's bytes: each run lies inside one block.
    std::size_t run = 0;
    std::size_t used = 0;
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

// The memory HEX: each loaded address once, records within 16-byte rows,
// a record for each run there, the filler left out where asked.
TEST(memory_hex, gives_each_loaded_address_once_in_records_within_rows)
{
    const auto record = [](std::uint16_t address, const bytes& data) {
        return romblk_test::hex_record_line(0, address, data);
    };
    const auto loaded = [](std::initializer_list<std::pair<std::size_t, bytes>> runs) {
        romblk::dump::loaded_memory memory;
        for (const auto& [at, data] : runs) {
            for (std::size_t i = 0; i < data.size(); ++i) {
                memory.bytes[at + i] = data[i];
                memory.loads[at + i] = 1;
            }
        }
        return memory;
    };
    const std::string end = ":00000001FF\r\n";
    const struct {
        const char* name;
        romblk::dump::loaded_memory memory;
        bool leave_out_filler;
        std::string text;
    } cases[] = {
        {"nothing_loaded", loaded({}), false, end},
        {"a_run_across_a_row", loaded({{0x000E, {1, 2, 3, 4}}}), false,
         record(0x000E, {1, 2}) + record(0x0010, {3, 4}) + end},
        {"a_gap_in_a_row", loaded({{0x0020, {5}}, {0x0022, {6}}}), false,
         record(0x0020, {5}) + record(0x0022, {6}) + end},
        {"a_whole_row", loaded({{0x4000, bytes(16, 7)}}), false, record(0x4000, bytes(16, 7)) + end},
        {"the_last_address", loaded({{0xFFFF, {8}}}), false, record(0xFFFF, {8}) + end},
        {"the_filler_left_out", loaded({{0x2FFF, bytes(0x802, 0xFF)}}), true,
         record(0x2FFF, {0xFF}) + record(0x3800, {0xFF}) + end},
        {"the_filler_kept", loaded({{0x2FF0, bytes(0x20, 0xFF)}}), false,
         record(0x2FF0, bytes(16, 0xFF)) + record(0x3000, bytes(16, 0xFF)) + end},
    };
    for (const auto& c : cases) {
        romblk_test::memory_sink out;
        romblk::dump::write_memory_hex(out, c.memory, c.leave_out_filler);
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.text) << c.name;
    }
}

} // namespace
