// SPDX-License-Identifier: MIT
// Files past 2 GiB and 4 GiB, as sparse files: a HEX file whose records
// follow a 3 GiB hole, an image behind a 4.5 GiB cassette leader, and one
// with 2^32 + 1 bytes after its end record. They need 64-bit file offsets
// on 32-bit systems, and sizes and offsets that never wrap at 32 bits.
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

} // namespace
