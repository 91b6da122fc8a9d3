// SPDX-License-Identifier: MIT
// Broken, hostile and unusual input and output, run for real.

#include "image_format.h"
#include "intel_hex.h"
#include "records.h"
#include "run_program.h"
#include "warnings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

using romblk_test::bad_crlf;
using romblk_test::four_record;

namespace fs = std::filesystem;
using romblk_test::block;
using romblk_test::build_image;
using romblk_test::bytes;
using romblk_test::with_filler;

// The expected image wherever the input yields no data bytes: the name, the eight filler blocks
// and the end record.
const bytes filler_only = build_image(with_filler({}));

std::string padded(const std::string& record, std::size_t length)
{
    // The length must be at least that of the record. A smaller one would wrap round to a huge
    // count, and std::string would throw.
    return record + std::string(length - record.size(), ' ');
}

// There is no status field, as each of these inputs must end with status 0, and the file is always
// called in.hex, which the expected warnings quote.
struct hostile_case {
    const char* name;
    std::string input;
    bytes image;
    std::string err;
};

void PrintTo(const hostile_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string every_high_byte()
{
    std::string s;
    for (int i = 0; i < 64; ++i) {
        // The counter is an int because an unsigned char could never pass 0xFF to end the loop.
        // The 8,192 bytes hold no NUL, LF or 0x1A, and 0xFE 0xFF, a UTF-16 mark, occurs in them
        // but not at the start.
        for (int c = 0x80; c <= 0xFF; ++c) {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// A line of colons counts as a record line, so it draws no warning about missing records though it
// gives no bytes. A line of 1,023 characters is one piece, while 1,024 leave a single space as a
// second piece, which must not be counted: the bad record stays number 2. Of 300,000 spaces, 293
// pieces of 1,023 are cut off and 261 spaces remain before the record, which is still read.
const hostile_case hostile_cases[] = {
    {"nul_bytes", std::string(4096, '\0'), filler_only,
     "warning: in.hex is not text (a NUL byte at offset 0)\n" +
         romblk_test::no_record_warning("in.hex", "it is not text")},
    {"bytes_80_to_ff", every_high_byte(), filler_only, romblk_test::no_record_warning("in.hex")},
    {"only_colons", std::string(100000, ':'), filler_only, ""},
    {"colons_on_lines", std::string(1000, ':') + "\n::\n:\n", filler_only, ""},
    {"record_line_of_1023_characters", padded(four_record, 1023) + "\r\n" + bad_crlf,
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}})), "warning: checksum error on line 2\n"},
    {"record_line_of_1024_characters", padded(four_record, 1024) + "\r\n" + bad_crlf,
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}})), "warning: checksum error on line 2\n"},
    {"300000_spaces_before_a_record", std::string(300000, ' ') + four_record + "\r\n" + bad_crlf,
     build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}})), "warning: checksum error on line 2\n"},
};

class hostile : public testing::TestWithParam<hostile_case> {};

TEST_P(hostile, image_stderr_and_status)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "in.hex", c.input);
    const auto run = romblk_test::run_romblk(dir.path(), {"in.hex"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), c.image);
}

INSTANTIATE_TEST_SUITE_P(romblk, hostile, testing::ValuesIn(hostile_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(romblk, random_junk_gives_a_sound_image)
{
    // The standard fixes the numbers std::mt19937 gives for a seed, so a failure can be repeated
    // from the seed in its message.
    for (const unsigned seed : {1U, 2U, 3U}) {
        std::mt19937 random(seed);
        std::string junk(1 << 20, '\0');
        for (auto& c : junk) {
            // Mostly HEX text, so that lines often look like records.
            const unsigned pick = random() % 64;
            // A pick below 22 indexes the 22 digits, 22 to 25 give a colon, 26 and 27 an LF, and
            // the rest draw again and keep the low byte.
            c = pick < 22   ? "0123456789ABCDEFabcdef"[pick]
                : pick < 26 ? ':'
                : pick < 28 ? '\n'
                            : static_cast<char>(random());
        }
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "junk.hex", junk);
        const auto run = romblk_test::run_romblk(dir.path(), {"junk.hex"});
        EXPECT_EQ(run.status, 0) << "seed " << seed;
        // Random bytes may land under the filler, and a 0x1A may end the
        // text before its first record: romblk names both.
        std::string pass_warnings;
        for (std::size_t at = 0; at < run.err.size();) {
            // Without a final LF, find gives npos and the minimum falls back to the last
            // character, so end is the size of the text and the loop still moves on.
            const std::size_t end = std::min(run.err.find('\n', at), run.err.size() - 1) + 1;
            const std::string line = run.err.substr(at, end - at);
            if (!line.starts_with("warning: the ROM filler covers 0x") &&
                line != romblk_test::no_record_warning("junk.hex")) {
                pass_warnings += line;
            }
            at = end;
        }
        EXPECT_TRUE(romblk_test::only_warning_lines(pass_warnings)) << "seed " << seed;
        EXPECT_EQ(run.out, "");
        const auto parsed = romblk_test::parse_image(romblk_test::read_file(dir.path() / "m1l2rom.3bn").value());
        // The blocks are loaded only from an image that parsed, so this has to stop the test.
        ASSERT_EQ(parsed.error, "") << "seed " << seed;
        const auto memory = romblk_test::load(parsed.blocks);
        // The range is 0x3000 to 0x37FF. The filler blocks come last in the image, so they win
        // over junk loaded at the same addresses.
        EXPECT_TRUE(std::all_of(memory.begin() + 0x3000, memory.begin() + 0x3800, [](auto v) { return v == 0xFF; }));
    }
}

TEST(romblk, hundred_megabytes_without_a_line_end_in_fixed_memory)
{
    const romblk_test::temp_dir dir;
    {
        // The braces close the stream, so the file is complete before the program opens it.
        std::ofstream out(dir.path() / "long.hex", std::ios::binary);
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) {
            out << piece;
        }
        // The 104,857,600 x's are 102,500 pieces of 1,023 and 100 more, which stand before this
        // record in the last piece.
        out << four_record;
    }
    const auto run = romblk_test::run_romblk(dir.path(), {"long.hex"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, romblk_test::no_record_warning("long.hex"));
    // The record at the end shares its 1,023-character piece with x's before
    // it, so that piece is no record line.
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), filler_only);
    if (romblk_test::peak_memory_is_romblks()) {
        // The limit is 4 MiB for an input of 100 MiB, so a line held whole in memory would fail
        // it.
        EXPECT_LT(run.max_rss_kib, 4096) << "peak resident size in KiB";
    }
}

TEST(romblk, input_from_a_fifo)
{
    if (romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "needs a FIFO";
    }
    const romblk_test::temp_dir dir;
    const fs::path fifo = dir.path() / "rom.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the writer needs a thread of
    // its own, started before the program runs.
    std::thread writer([&fifo] { std::ofstream(fifo, std::ios::binary) << four_record << "\r\n:00000001FF\r\n"; });
    const auto run = romblk_test::run_romblk(dir.path(), {"rom.fifo"});
    writer.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler({{0x0000, {1, 2, 3, 4}}})));
}

TEST(romblk, input_from_dev_null)
{
    if (romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "needs /dev/null";
    }
    const romblk_test::temp_dir dir;
    // The device opens and reports its end at the first read, so it must be treated like an empty
    // file and not like a read error.
    const auto run = romblk_test::run_romblk(dir.path(), {"/dev/null"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, romblk_test::no_record_warning("/dev/null", "it is empty"));
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), filler_only);
}

} // namespace
