// SPDX-License-Identifier: MIT
// Counts past 32 bits, run for real: 2^32 + 2 records through the input
// pass and 2^32 + 0x3800 bytes through the load map. They take minutes, so
// they are a program of their own, labelled slow.
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "records.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using romblk_test::bad_crlf;
using romblk_test::bytes;
using romblk_test::from_string;
using romblk_test::repeat;

TEST(hex_pass, record_number_does_not_wrap_at_32_bits)
{
#if defined(ROMBLK_EMULATED) || defined(ROMBLK_SANITIZED)
    GTEST_SKIP() << "four_record thousand million records take most of an hour emulated or sanitized";
#endif
    // 2^32 + 2 empty records on the fastest path, fed from one buffer over
    // and over, then a bad_crlf one: its number needs 33 bits.
    const std::string empty_record = ":0000000000\n";
    const std::size_t per_buffer = std::size_t{1} << 16;
    const bytes buffer = from_string(repeat(empty_record, per_buffer));
    const std::uint64_t records = (std::uint64_t{1} << 32) + 2;
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk::block_writer writer(image);
    romblk::hex_pass pass(writer, warnings);
    for (std::uint64_t fed = 0; fed < records; fed += per_buffer) {
        pass.feed(buffer.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(per_buffer, records - fed)) * empty_record.size());
    }
    const bytes last = from_string(bad_crlf);
    pass.feed(last.data(), last.size());
    pass.finish();
    EXPECT_EQ(std::string(warnings.bytes.begin(), warnings.bytes.end()),
              "warning: checksum error on line 4294967299\n");
}

TEST(load_map, splits_a_range_longer_than_4_gib_at_the_filler)
{
#if defined(ROMBLK_EMULATED) || defined(ROMBLK_SANITIZED)
    GTEST_SKIP() << "4 GiB through the model takes minutes emulated or sanitized";
#endif
    // 2^32 + 0x3800 bytes from 0x0000 in one range, all 0xFF at its end:
    // the data line counts them whole, past 32 bits, and the filler follows.
    struct lines final : romblk::dump::map_lines {
        void range(const romblk::dump::map_range& range) override
        {
            seen.push_back({range.start, range.bytes, range.blocks, range.filler});
        }
        std::vector<std::tuple<unsigned, std::uint64_t, std::uint64_t, bool>> seen;
    } recorded;
    romblk::dump::load_map map(&recorded);
    const bytes data(256, 0xFF);
    const std::uint64_t blocks = ((std::uint64_t{1} << 32) + 0x3800) / 256;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        map.block(static_cast<std::uint16_t>(i * 256), data);
    }
    map.finish();
    ASSERT_EQ(recorded.seen.size(), 2U);
    EXPECT_EQ(recorded.seen[0], std::make_tuple(0x0000U, (std::uint64_t{1} << 32) + 0x3000, blocks - 8, false));
    EXPECT_EQ(recorded.seen[1], std::make_tuple(0x3000U, std::uint64_t{0x800}, std::uint64_t{8}, true));
    EXPECT_TRUE(map.ends_in_filler());
}

// A map line as plain values, with its covers, for ranges past 4 GiB.
struct long_line {
    unsigned start;
    std::uint64_t bytes;
    std::uint64_t blocks;
    bool filler;
    std::vector<std::tuple<unsigned, std::uint64_t, unsigned, std::uint64_t>> covers;
    bool operator==(const long_line&) const = default;
};

struct long_lines final : romblk::dump::map_lines {
    void range(const romblk::dump::map_range& range) override
    {
        long_line line{range.start, range.bytes, range.blocks, range.filler, {}};
        for (const auto& cover : range.covers) {
            line.covers.emplace_back(cover.first, cover.length, cover.earlier_start, cover.earlier_bytes);
        }
        seen.push_back(line);
    }
    std::vector<long_line> seen;
};

// 2^32 + 1,024 bytes of 0xFF ending at 0x3800: the data's count past 32
// bits, and the filler naming the data's own bytes it covers.
TEST(load_map, a_range_of_0xff_past_4_gib_into_the_filler)
{
#if defined(ROMBLK_EMULATED) || defined(ROMBLK_SANITIZED)
    GTEST_SKIP() << "4 GiB through the model takes minutes emulated or sanitized";
#endif
    long_lines recorded;
    romblk::dump::load_map map(&recorded);
    const bytes data(256, 0xFF);
    const std::uint64_t total = (std::uint64_t{1} << 32) + 1024;
    for (std::uint64_t i = 0; i < total / 256; ++i) {
        map.block(static_cast<std::uint16_t>(0x3400 + i * 256), data);
    }
    map.finish();
    const std::uint64_t data_bytes = total - 0x800;
    ASSERT_EQ(recorded.seen.size(), 2U);
    EXPECT_EQ(recorded.seen[0], (long_line{0x3400, data_bytes, total / 256 - 8, false, {}}));
    EXPECT_EQ(recorded.seen[1],
              (long_line{0x3000, 0x800, 8, true, {{0x3000, std::uint64_t{0x800}, 0x3400, data_bytes}}}));
    EXPECT_TRUE(map.ends_in_filler());
}

// 2^32 + 16 bytes, then one byte at 0x8000: the later range names the
// earlier one by its whole count.
TEST(load_map, a_cover_of_a_range_past_4_gib)
{
#if defined(ROMBLK_EMULATED) || defined(ROMBLK_SANITIZED)
    GTEST_SKIP() << "4 GiB through the model takes minutes emulated or sanitized";
#endif
    long_lines recorded;
    romblk::dump::load_map map(&recorded);
    const bytes data(256, 0x42);
    const std::uint64_t total = (std::uint64_t{1} << 32) + 16;
    for (std::uint64_t i = 0; i < total / 256; ++i) {
        map.block(static_cast<std::uint16_t>(i * 256), data);
    }
    map.block(0x0000, bytes(16, 0x42));
    map.block(0x8000, bytes{7});
    map.finish();
    ASSERT_EQ(recorded.seen.size(), 2U);
    EXPECT_EQ(recorded.seen[0], (long_line{0x0000, total, total / 256 + 1, false, {}}));
    EXPECT_EQ(recorded.seen[1], (long_line{0x8000, 1, 1, false, {{0x8000, std::uint64_t{1}, 0x0000, total}}}));
    EXPECT_EQ(map.memory().bytes[0x8000], 7);
}

} // namespace
