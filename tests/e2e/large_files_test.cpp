// SPDX-License-Identifier: MIT
// Files past 2 GiB and 4 GiB, as sparse files: a HEX file whose records
// follow a 3 GiB hole, an image behind a 4.5 GiB cassette leader, and one
// with 2^32 + 1 bytes after its end record; a hole of 2^32 + 3 bytes
// between two blocks, a problem past 4 GiB, and an image past 4 GiB whose
// block list is read again. And, through a pipe, one range of more than
// 2^32 bytes that ends in the filler. They need 64-bit file offsets on
// 32-bit systems, and sizes, offsets and counts that never wrap at 32 bits.
#include "image_format.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using romblk_test::bytes;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// A file of hole zero bytes that take no disk, then data.
void write_sparse(const fs::path& file, std::uint64_t hole, const bytes& data)
{
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pwrite(descriptor, data.data(), data.size(), static_cast<off_t>(hole)),
              static_cast<ssize_t>(data.size()));
    close(descriptor);
}

// Data written into an existing file at offset, the file grown to hold it.
void write_at(const fs::path& file, std::uint64_t offset, const bytes& data)
{
    const int descriptor = open(file.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pwrite(descriptor, data.data(), data.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(data.size()));
    close(descriptor);
}

bytes sample_text()
{
    return *romblk_test::read_file(ROMBLK_SAMPLE);
}

// The sample's image, as romblk writes it in dir.
bytes sample_image(const fs::path& dir)
{
    romblk_test::write_file(dir / "rom.hex", sample_text());
    EXPECT_EQ(romblk_test::run_romblk(dir, {"rom.hex"}).status, 0);
    fs::rename(dir / "m1l2rom.3bn", dir / "sample.3bn");
    return *romblk_test::read_file(dir / "sample.3bn");
}

TEST(large_files, records_after_a_3_gib_hole_give_the_sample_image)
{
    const romblk_test::temp_dir dir;
    const bytes expected = sample_image(dir.path());
    bytes text = {'\n'};
    const bytes sample = sample_text();
    text.insert(text.end(), sample.begin(), sample.end());
    write_sparse(dir.path() / "late.hex", 3 * gib, text);
    const auto run = romblk_test::run_romblk(dir.path(), {"late.hex"});
    // The hole reads as NUL bytes: records or not, that is no text.
    EXPECT_EQ(run.err, "warning: late.hex is not text (a NUL byte at offset 0)\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), expected);
}

TEST(large_files, block_offsets_past_4_gib_behind_a_leader)
{
    const romblk_test::temp_dir dir;
    bytes image = {0xA5};
    const bytes sample = sample_image(dir.path());
    image.insert(image.end(), sample.begin(), sample.end());
    const std::uint64_t leader = 4 * gib + gib / 2;
    write_sparse(dir.path() / "late.3bn", leader, image);
    const auto run = romblk_test::run_dump(dir.path(), {"-b", "late.3bn"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("late.3bn: 4831852835 bytes, leader of 4831838208 zero bytes and the sync byte "
                                    "skipped, name M1L2RM, 56 blocks, entry 0x0000\n"))
        << run.out.substr(0, 200);
    // The first block after the sync byte and the name record, the last before the end record.
    EXPECT_NE(run.out.find("\n         1 4831838216  0x0000-0x00FF    256"), std::string::npos);
    EXPECT_NE(run.out.find("\n        56 4831852571  0x3700-0x37FF    256"), std::string::npos);
}

TEST(large_files, bytes_after_the_end_record_past_4_gib)
{
    const romblk_test::temp_dir dir;
    const bytes sample = sample_image(dir.path());
    const std::uint64_t after = (std::uint64_t{1} << 32) + 1;
    bytes tail(sample);
    write_sparse(dir.path() / "long.3bn", 0, tail);
    ASSERT_EQ(truncate((dir.path() / "long.3bn").c_str(), static_cast<off_t>(sample.size() + after)), 0);
    const auto run = romblk_test::run_dump(dir.path(), {"long.3bn"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.starts_with("long.3bn: 4294981923 bytes, name M1L2RM, 56 blocks, entry 0x0000\n"))
        << run.out.substr(0, 200);
    EXPECT_TRUE(run.out.ends_with("1 problem:\n  offset 14626: 4294967297 bytes after the end record\n")) << run.out;
}

TEST(large_files, a_hole_past_4_gib_between_blocks_and_a_problem_past_4_gib)
{
    const romblk_test::temp_dir dir;
    // One block, then 2^32 + 3 zero bytes where the next must start.
    const bytes first = {0x55, 'M', '1', 'L', '2', 'R', 'M', 0x3C, 0x02, 0x00, 0x10, 0xAA, 0xBB, 0x75};
    write_sparse(dir.path() / "gap.3bn", 0, first);
    const bytes rest = {0x3C, 0x02, 0x00, 0x20, 0xAA, 0xBB, 0x85, 0x78, 0x00, 0x00};
    write_at(dir.path() / "gap.3bn", first.size() + (std::uint64_t{1} << 32) + 3, rest);
    const auto gap = romblk_test::run_dump(dir.path(), {"gap.3bn"});
    EXPECT_EQ(gap.status, 1) << gap.err;
    EXPECT_TRUE(gap.out.ends_with("1 problem:\n  offset 14: byte 0x00 where a block or the end record must start "
                                  "(4294967299 bytes skipped)\n"))
        << gap.out;
    // A bad checksum behind a leader of 2^32 zero bytes.
    const bytes image = {0xA5, 0x55, 'M',  '1',  'L',  '2',  'R',  'M', 0x3C,
                         0x01, 0x00, 0x10, 0xAA, 0x00, 0x78, 0x00, 0x00};
    write_sparse(dir.path() / "late.3bn", std::uint64_t{1} << 32, image);
    const auto late = romblk_test::run_dump(dir.path(), {"late.3bn"});
    EXPECT_EQ(late.status, 1) << late.err;
    EXPECT_NE(late.out.find("1 problem:\n  offset 4294967304: block 1 at 0x1000: checksum"), std::string::npos)
        << late.out;
}

// A named image is read again for a long block list, not kept, by its size
// in 64 bits: behind a leader of 2^32 zero bytes, 20,000 one-byte blocks
// (1.3 MB of block lines) need no TMPDIR. Its size cut to 32 bits would
// make it a short image, whose report waits in a temporary file.
TEST(large_files, an_image_past_4_gib_is_read_again_for_its_block_list_not_kept)
{
    const romblk_test::temp_dir dir;
    bytes image = {0xA5, 0x55, 'M', '1', 'L', '2', 'R', 'M'};
    constexpr unsigned blocks = 20000;
    for (unsigned i = 0; i < blocks; ++i) {
        const unsigned address = 2 * i;
        const auto low = static_cast<std::uint8_t>(address & 0xFFU);
        const auto high = static_cast<std::uint8_t>(address >> 8U);
        image.insert(image.end(), {0x3C, 0x01, low, high, 0x00, static_cast<std::uint8_t>(low + high)});
    }
    image.insert(image.end(), {0x78, 0x00, 0x00});
    write_sparse(dir.path() / "late.3bn", std::uint64_t{1} << 32, image);
    std::string command = "TMPDIR=\"$PWD/missing\" exec";
    for (const std::string& word : romblk_test::dump_command()) {
        command += " '" + word + "'";
    }
    const auto run = romblk_test::run_in(dir.path(), {"sh", "-c"}, {command + " -b late.3bn >report"});
    EXPECT_EQ(run.status, 0) << run.err;
    const bytes kept = romblk_test::read_file(dir.path() / "report").value_or(bytes{});
    const std::string report(kept.begin(), kept.end());
    EXPECT_TRUE(report.starts_with("late.3bn: 4295087307 bytes, leader of 4294967296 zero bytes and the sync byte "
                                   "skipped, name M1L2RM, 20000 blocks, entry 0x0000\n"))
        << report.substr(0, 200);
    EXPECT_NE(report.find("\n     20000 4295087298  0x9C3E-0x9C3E      1    0xDA      0xDA\n"), std::string::npos);
}

// One range of 2^32 + 2^28 + 63,488 bytes of zeros from 0x3800, round the
// address space 69,632 times and on to 0x2FFF, then the filler: made by
// python3 into a pipe, never a file. The HEX leaves the filler out, in fixed
// memory even past 2^32 bytes of the range; the load map names the data
// under its own filler.
TEST(large_files, a_range_past_4_gib_that_ends_in_the_filler)
{
    if (!romblk_test::testing_bare_binary() || !romblk_test::on_path("python3")) {
        GTEST_SKIP() << "4.4 GB through a pipe, for the program alone";
    }
    const romblk_test::temp_dir dir;
    const std::string make =
        "python3 -c '\n"
        "import sys\n"
        "def blk(a, d): return bytes([0x3C, len(d) & 0xFF, a & 0xFF, a >> 8]) + d + "
        "bytes([(a + (a >> 8) + sum(d)) & 0xFF])\n"
        "out = sys.stdout.buffer\n"
        "cycle = b\"\".join(blk((0x3800 + i * 256) & 0xFFFF, bytes(256)) for i in range(256))\n"
        "out.write(b\"\\x55M1L2RM\")\n"
        "for _ in range(65536 + 4096): out.write(cycle)\n"
        "out.write(b\"\".join(blk((0x3800 + i * 256) & 0xFFFF, bytes(256)) for i in range(248)))\n"
        "out.write(b\"\".join(blk(0x3000 + i * 256, b\"\\xff\" * 256) for i in range(8)) + b\"\\x78\\x00\\x00\")\n"
        "'";
    const std::string dump = "\"" + romblk_test::dump_command().front() + "\"";
    // Under a memory limit unless sanitized, whose runtime needs more.
    const std::string limit = romblk_test::sanitized_build() ? "" : "ulimit -v 300000; ";
    const auto hex =
        romblk_test::run_in(dir.path(), {"sh", "-c"}, {limit + make + " | " + dump + " -q -x - - | tail -n 2"});
    EXPECT_EQ(hex.status, 0) << hex.err;
    EXPECT_EQ(hex.out, ":102FF00000000000000000000000000000000000D1\r\n:00000001FF\r\n") << hex.err;
    const auto map = romblk_test::run_in(dir.path(), {"sh", "-c"}, {make + " | " + dump + " -"});
    EXPECT_EQ(map.status, 0) << map.err;
    EXPECT_NE(map.out.find("  0x3800-0x2FFF 4563466240 bytes"), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("\n      the filler covers 0x3000-0x37FF of your data (0x3800-0x2FFF)\n"), std::string::npos)
        << map.out;
}

// A range of 256 MB that starts with a block of 0xFF: only the records
// that may still hold the filler wait, so -x writes the rest as it goes,
// in the same memory under a limit as without.
TEST(large_files, a_long_range_from_a_block_of_0xff_is_written_as_it_goes)
{
    if (!romblk_test::testing_bare_binary() || romblk_test::sanitized_build() || !romblk_test::on_path("python3")) {
        GTEST_SKIP() << "256 MB through a pipe under a memory limit, for the program alone";
    }
    const romblk_test::temp_dir dir;
    const std::string make = "python3 -c '\n"
                             "import sys\n"
                             "def blk(a, d): return bytes([0x3C, len(d) & 0xFF, a & 0xFF, a >> 8]) + d + "
                             "bytes([(a + (a >> 8) + sum(d)) & 0xFF])\n"
                             "out = sys.stdout.buffer\n"
                             "cycle = b\"\".join(blk(i * 256, bytes(256)) for i in range(256))\n"
                             "out.write(b\"\\x55M1L2RM\" + blk(0, b\"\\xff\" * 256))\n"
                             "out.write(b\"\".join(blk(i * 256, bytes(256)) for i in range(1, 256)))\n"
                             "for _ in range(3906): out.write(cycle)\n"
                             "out.write(b\"\\x78\\x00\\x00\")\n"
                             "'";
    const std::string dump = "\"" + romblk_test::dump_command().front() + "\"";
    const auto limited = romblk_test::run_in(dir.path(), {"sh", "-c"},
                                             {"ulimit -v 200000; " + make + " | " + dump + " -q -x - - | cksum"});
    const auto free = romblk_test::run_in(dir.path(), {"sh", "-c"}, {make + " | " + dump + " -q -x - - | cksum"});
    EXPECT_EQ(limited.err, "");
    EXPECT_EQ(limited.out, free.out);
}

} // namespace
