// SPDX-License-Identifier: MIT
// The image reader and romblk-dump's report in memory: every truncation
// point of the sample image, and the events of a reader fed in pieces.
#include "image_format.h"
#include "memory_io.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using romblk_test::bytes;

bytes sample_image()
{
    const auto text = *romblk_test::read_file(ROMBLK_SAMPLE);
    romblk_test::memory_source source(text);
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk_test::convert(source, image, warnings);
    return image.bytes;
}

// The one problem line a cut after size bytes must draw, from the layout
// alone: a record cut short at its start, or the missing end record
// between records.
std::string expected_problem(const bytes& image, std::size_t size)
{
    if (size == 0) {
        return "  offset 0: not a block image: no name record (0x55) at the start\n";
    }
    if (size < 7) {
        return "  offset 0: name record cut short by the end of the file (" + std::to_string(size) + " of 7 bytes)\n";
    }
    std::size_t at = 7;
    std::size_t number = 1;
    while (image[at] == 0x3C) {
        const std::size_t record = 5 + (image[at + 1] == 0 ? 256 : image[at + 1]);
        if (size == at) {
            return "  offset " + std::to_string(at) + ": no end record\n";
        }
        if (size < at + record) {
            const std::string head = "  offset " + std::to_string(at) + ": block " + std::to_string(number) +
                                     " cut short by the end of the file (" + std::to_string(size - at);
            return size - at < 2 ? head + " byte)\n" : head + " of " + std::to_string(record) + " bytes)\n";
        }
        at += record;
        ++number;
    }
    if (size == at) {
        return "  offset " + std::to_string(at) + ": no end record\n";
    }
    return "  offset " + std::to_string(at) + ": end record cut short by the end of the file (" +
           std::to_string(size - at) + " of 3 bytes)\n";
}

TEST(image_reader, every_cut_of_the_sample_is_the_right_problem_at_the_right_offset)
{
    const bytes image = sample_image();
    ASSERT_EQ(image.size(), 14626U);
    EXPECT_EQ(romblk_test::dump_in_memory(image).problems, 0U);
    for (std::size_t size = 0; size < image.size(); ++size) {
        const bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        const auto dumped = romblk_test::dump_in_memory(cut);
        ASSERT_EQ(dumped.problems, 1U) << size << " bytes";
        const std::string verdict = "1 problem:\n";
        const auto at = dumped.report.find(verdict);
        ASSERT_NE(at, std::string::npos) << size << " bytes";
        ASSERT_EQ(dumped.report.substr(at + verdict.size()), expected_problem(image, size)) << size << " bytes";
    }
}

TEST(image_reader, reads_the_same_in_any_pieces)
{
    bytes image = sample_image();
    // With a leader, a bad checksum, junk and bytes after the end.
    image.insert(image.begin(), {0x00, 0x00, 0x00, 0xA5});
    image[4 + 7 + 100] ^= 0x01;
    image.insert(image.begin() + 4 + 7 + 261, {0x11, 0x22});
    image.push_back(0x1A);
    const auto whole = romblk_test::dump_in_memory(image);
    EXPECT_EQ(whole.problems, 3U);
    for (const std::size_t piece : {1U, 2U, 3U, 5U, 260U, 261U, 262U, 4096U}) {
        const auto pieces = romblk_test::dump_in_memory(image, piece);
        EXPECT_EQ(pieces.report, whole.report) << "pieces of " << piece;
        EXPECT_EQ(pieces.hex, whole.hex) << "pieces of " << piece;
    }
}

} // namespace
