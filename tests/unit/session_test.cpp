// SPDX-License-Identifier: MIT
// One reading of an image wired once: the problems alone are those of the
// report.
#include "image_format.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using romblk_test::block;
using romblk_test::bytes;

// The problem lines of a session that wants the report, and of one that
// wants nothing but the problems, as -q and -x - read: the same lines.
TEST(session, problems_alone_are_the_problems_of_the_report)
{
    std::vector<block> blocks;
    for (std::size_t i = 0; i < 300; ++i) {
        blocks.push_back({static_cast<std::uint16_t>(i * 7), bytes(i % 9 + 1, static_cast<std::uint8_t>(i))});
    }
    bytes image = romblk_test::build_image(blocks);
    // Bad checksums here and there, a bad marker, and a cut at the end.
    for (std::size_t i = 0, at = 7; i < blocks.size(); at += 5 + blocks[i].data.size(), ++i) {
        if (i % 17 == 3) {
            image[at + 4 + blocks[i].data.size()] ^= 0x40;
        }
        if (i == 200) {
            image[at] = 0x3D;
        }
    }
    // A stray byte before a block whose count byte is a marker's value.
    const bytes stray = {0x41, 0x3C, 0x01, 0x00, 0x10, 0x05, 0x15};
    image.insert(image.begin() + 7, stray.begin(), stray.end());
    image.resize(image.size() - 2);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}, image.size()}) {
        SCOPED_TRACE(piece);
        romblk_test::memory_store block_lines;
        romblk_test::memory_store map_lines;
        romblk_test::memory_store problem_lines;
        romblk::dump::dump_session with_report({.report = true,
                                                .blocks = true,
                                                .block_lines = &block_lines,
                                                .map_lines = &map_lines,
                                                .problem_lines = &problem_lines});
        romblk_test::memory_sink problems_now;
        romblk::dump::dump_session alone({.problems_now = &problems_now});
        for (std::size_t at = 0; at < image.size(); at += piece) {
            const std::size_t size = std::min(piece, image.size() - at);
            with_report.feed(image.data() + at, size);
            alone.feed(image.data() + at, size);
        }
        with_report.finish();
        alone.finish();
        EXPECT_GT(with_report.stats().problems, 10U);
        EXPECT_EQ(alone.stats().problems, with_report.stats().problems);
        EXPECT_EQ(std::string(problems_now.bytes.begin(), problems_now.bytes.end()),
                  std::string(problem_lines.bytes.begin(), problem_lines.bytes.end()));
    }
}

} // namespace

namespace {

// A session that kept every section writes each one only where the parts
// ask for it, as the web page's ticks do, and never one it did not keep.
TEST(session, a_report_of_parts_writes_the_sections_asked_for_and_kept)
{
    const bytes image = romblk_test::build_image({{0x0000, bytes(300, 0x11)}, {0x1000, bytes(5, 0x22)}});
    for (const bool kept : {true, false}) {
        romblk_test::memory_store block_lines;
        romblk_test::memory_store map_lines;
        romblk_test::memory_store problem_lines;
        romblk::dump::dump_session session({.report = true,
                                            .blocks = kept,
                                            .picture = kept,
                                            .chips = kept,
                                            .memory = true,
                                            .block_lines = &block_lines,
                                            .map_lines = &map_lines,
                                            .problem_lines = &problem_lines});
        session.feed(image.data(), image.size());
        session.finish();
        for (int ask = 0; ask < 8; ++ask) {
            const bool blocks = (ask & 1) != 0;
            const bool picture = (ask & 2) != 0;
            const bool chips = (ask & 4) != 0;
            romblk_test::memory_sink out;
            ASSERT_TRUE(session.write_report(out, "image", {blocks, picture, chips}));
            const std::string text(out.bytes.begin(), out.bytes.end());
            SCOPED_TRACE(text);
            EXPECT_EQ(text.find("blocks:\n") != std::string::npos, kept && blocks) << kept << ask;
            EXPECT_EQ(text.find("memory map") != std::string::npos, kept && picture) << kept << ask;
            EXPECT_EQ(text.find("chips:\n") != std::string::npos, kept && chips) << kept << ask;
            EXPECT_NE(text.find("load map:\n"), std::string::npos);
        }
    }
}

} // namespace
