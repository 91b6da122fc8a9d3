// SPDX-License-Identifier: MIT
#include "block_image.h"
#include "image_format.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

using romblk_test::block;
using romblk_test::bytes;

// Checks how romblk::block_writer joins runs of bytes into blocks. Each test puts runs into a
// writer over a memory_sink, flushes it and compares the sink with expected bytes, mostly encoded
// by build_blocks. A table drives the joining, splitting and wrapping cases, and separate tests
// cover run lengths, a complete small image and a full block. counting fills runs with rising
// values that wrap after 0xFF, so a lost or misplaced byte shows up.
bytes counting(std::size_t n, std::uint8_t first = 0)
{
    bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

bytes slice(const bytes& b, std::size_t from, std::size_t n)
{
    return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

struct put_call {
    std::uint16_t address;
    bytes data;
};

// name also becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct writer_case {
    const char* name;
    std::vector<put_call> calls;
    std::vector<block> expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw contents.
void PrintTo(const writer_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<put_call> runs_of_24(int n)
{
    std::vector<put_call> calls;
    for (int i = 0; i < n; ++i) {
        // The start value wraps with the byte: run 10 starts at 240 and passes 0xFF to 0 after 16
        // bytes, just as one long counting sequence does.
        calls.push_back({static_cast<std::uint16_t>(24 * i), counting(24, static_cast<std::uint8_t>(24 * i))});
    }
    return calls;
}

// 11 runs of 24 bytes make 264. This must stand above writer_cases, whose initializer slices it.
const bytes all_24_runs = counting(264);

const writer_case writer_cases[] = {
    {"single_run", {{0x0000, {1, 2, 3, 4}}}, {{0x0000, {1, 2, 3, 4}}}},
    {"eleventh_run_of_24_split_16_8",
     runs_of_24(11),
     {{0x0000, slice(all_24_runs, 0, 256)}, {0x0100, slice(all_24_runs, 256, 8)}}},
    {"run_at_fff8_wraps_and_continues_at_0008",
     {{0xFFF8, counting(16)}, {0x0008, {0xAA}}},
     {{0xFFF8,
       [] {
           // 0xFFF8 + 16 wraps to 0x0008 in 16 bits, so the AA put there continues the same block
           // as its 17th byte.
           bytes b = counting(16);
           b.push_back(0xAA);
           return b;
       }()}}},
    {"full_run_wrapping_stays_one_block", {{0xFF80, counting(256)}}, {{0xFF80, counting(256)}}},
    {"gap_starts_a_new_block", {{0x0000, {1, 2}}, {0x0003, {3}}}, {{0x0000, {1, 2}}, {0x0003, {3}}}},
    {"contiguous_runs_join", {{0x0100, {1, 2}}, {0x0102, {3, 4}}}, {{0x0100, {1, 2, 3, 4}}}},
    {"count_0_leaves_the_block_alone", {{0x0000, {1, 2}}, {0x5000, {}}, {0x0002, {3}}}, {{0x0000, {1, 2, 3}}}},
    {"backwards_and_overlapping_runs_kept_in_arrival_order",
     {{0x0100, {1, 2, 3, 4}}, {0x00FE, {5, 6, 7}}, {0x0100, {8}}},
     {{0x0100, {1, 2, 3, 4}}, {0x00FE, {5, 6, 7}}, {0x0100, {8}}}},
    {"block_of_256_then_more_at_the_same_stretch",
     {{0x0010, counting(256)}, {0x0110, {9}}},
     {{0x0010, counting(256)}, {0x0110, {9}}}},
    {"first_run_not_at_zero", {{0x4000, {7}}}, {{0x4000, {7}}}},
    {"nothing_put_writes_nothing", {}, {}},
};

class writer_table : public testing::TestWithParam<writer_case> {};

TEST_P(writer_table, writes_the_expected_blocks)
{
    const auto& c = GetParam();
    romblk_test::memory_sink sink;
    romblk::block_writer writer(sink);
    for (const auto& call : c.calls) {
        writer.put_bytes(call.address, call.data.data(), call.data.size());
    }
    writer.flush_block();
    // The second flush must add nothing, since the first leaves no block open.
    writer.flush_block();
    EXPECT_EQ(sink.bytes, romblk_test::build_blocks(c.expected));
}

INSTANTIATE_TEST_SUITE_P(block_writer, writer_table, testing::ValuesIn(writer_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Each run is read from a buffer of exactly its size, so that under ASan a
// copy that reads one byte past its run fails here.
TEST(block_writer, run_of_every_length_joins_the_block_exactly)
{
    for (const std::size_t lead : {0U, 1U, 7U}) {
        // lead + n stops at 256, the most one block holds, so the expected result is always a
        // single block.
        for (std::size_t n = 1; lead + n <= 256; ++n) {
            romblk_test::memory_sink sink;
            romblk::block_writer writer(sink);
            const bytes first(lead, 0xAA);
            const auto run = std::make_unique<std::uint8_t[]>(n);
            std::iota(run.get(), run.get() + n, std::uint8_t{1});
            writer.put_bytes(0x0200, first.data(), first.size());
            writer.put_bytes(static_cast<std::uint16_t>(0x0200 + lead), run.get(), n);
            writer.flush_block();
            bytes expected = first;
            expected.insert(expected.end(), run.get(), run.get() + n);
            EXPECT_EQ(sink.bytes, romblk_test::build_blocks({{0x0200, expected}})) << "lead " << lead << ", run " << n;
        }
    }
}

TEST(block_writer, four_bytes_give_the_documented_block)
{
    romblk_test::memory_sink sink;
    romblk::block_writer writer(sink);
    const bytes data = {1, 2, 3, 4};
    writer.write_header();
    writer.put_bytes(0x0000, data.data(), data.size());
    writer.flush_block();
    writer.write_end_record();
    // After the seven header bytes, the block is 3C, count 04, address 00 00, the data and 0A, the
    // sum 1 + 2 + 3 + 4 without the count. 78 00 00 is the end record.
    EXPECT_EQ(sink.bytes, romblk_test::from_hex("55 4D 31 4C 32 52 4D 3C 04 00 00 01 02 03 04 0A 78 00 00"));
}

TEST(block_writer, full_block_is_written_at_once_with_count_byte_0)
{
    romblk_test::memory_sink sink;
    romblk::block_writer writer(sink);
    const bytes data(256, 0xFF);
    writer.put_bytes(0x3100, data.data(), data.size());
    // Checked before any flush: 3C, a count byte, two address bytes, 256 data bytes and a checksum
    // make 261.
    ASSERT_EQ(sink.bytes.size(), 261U);
    // 256 does not fit the count byte and is stored as 0, and the address comes low byte first.
    EXPECT_EQ(slice(sink.bytes, 0, 4), romblk_test::from_hex("3C 00 00 31"));
    // 256 times 0xFF is 0xFF00, whose low byte is 0, so only the address bytes 00 and 31 show in
    // the checksum.
    EXPECT_EQ(sink.bytes.back(), 0x31);
    writer.flush_block();
    EXPECT_EQ(sink.bytes.size(), 261U);
}

} // namespace
