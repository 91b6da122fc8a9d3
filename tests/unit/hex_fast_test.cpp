// SPDX-License-Identifier: MIT
// The fast paths behind take_clean_records: which ones this processor runs,
// and their one contract, every clean record line taken and nothing else.
#include "block_image.h"
#include "hex_fast.h"
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using romblk_test::bad_crlf;
using romblk_test::four_record;

using romblk_test::block;
using romblk_test::bytes;
using romblk_test::from_string;
using romblk_test::repeat;

// Blank lines change nothing, and give the widest path the bytes it needs
// to take the records before them.
const std::string blank_lines(80, '\n');

TEST(hex_pass, paths_this_host_runs)
{
    std::string names;
    for (const auto path : romblk::runnable_fast_paths()) {
        names += std::string(names.empty() ? "" : " ") + romblk::name_of(path);
    }
    std::cout << "fast paths tested on this host: " << names << '\n';
    RecordProperty("fast_paths", names);
    EXPECT_TRUE(romblk::can_run(romblk::best_fast_path()));
    // What the processor has, as whoever runs the suite knows it (CI names
    // the emulated processor's); without vector code, the table alone.
    if (const char* expected = std::getenv("ROMBLK_EXPECTED_FAST_PATHS")) {
        EXPECT_EQ(names, expected);
    }
#if !defined(__x86_64__) && !defined(__i386__)
    EXPECT_EQ(names, "table none");
#endif
}

struct contract_case {
    const char* name;
    std::string input;
    // How many lines every fast path takes before it stops.
    std::uint64_t taken;
    // Blank lines after, so that the widest step has bytes to read.
    bool padded = true;
};

TEST(take_clean_records, takes_the_clean_lines_and_stops_at_the_first_other)
{
    const std::string clean = four_record + "\r\n";
    const std::string long_clean = ":1C000000" + repeat("02", 28) + "AC\n";
    const contract_case cases[] = {
        {"sound_records_then_a_bad_one", clean + long_clean + clean + bad_crlf + clean, 3},
        {"end_of_file_record", clean + ":00000001FF\n", 1},
        {"type_06_record", ":01000006AA4F\n", 0},
        {"leading_space", " " + clean, 0},
        {"cr_inside", ":04000000\r01020304F2\n", 0},
        {"digits_after_the_checksum", four_record + "AB\n", 0},
        {"no_line_end_yet", clean + four_record, 1, false},
        {"cr_without_its_lf_yet", clean + four_record + "\r", 1, false},
        {"ctrl_z_as_line_end", four_record + "\x1A\n", 0},
        {"lower_case_digits", ":04abcd00deadbeef4c\n", 1},
    };
    for (const auto path : romblk::runnable_fast_paths()) {
        if (path == romblk::fast_path::none) {
            continue;
        }
        for (const auto& c : cases) {
            const std::string text = c.padded ? c.input + blank_lines : c.input;
            const bytes input = from_string(text);
            romblk_test::memory_sink image;
            romblk::block_writer writer(image);
            const auto run = romblk::take_clean_records(path, input.data(), input.data() + input.size(), writer);
            EXPECT_EQ(run.records, c.taken) << romblk::name_of(path) << ", " << c.name;
            std::size_t stop = 0;
            for (std::uint64_t line = 0; line < c.taken; ++line) {
                stop = text.find('\n', stop) + 1;
            }
            EXPECT_EQ(run.next - input.data(), static_cast<std::ptrdiff_t>(stop))
                << romblk::name_of(path) << ", " << c.name;
        }
    }
}

TEST(take_clean_records, takes_a_sound_record_of_every_length)
{
    // A path that turned a sound record away would only be slower; this
    // shows each one takes every length it should.
    for (const auto path : romblk::runnable_fast_paths()) {
        if (path == romblk::fast_path::none) {
            continue;
        }
        for (std::size_t n = 0; n <= 255; ++n) {
            bytes data(n);
            for (std::size_t i = 0; i < n; ++i) {
                data[i] = static_cast<std::uint8_t>(0x5B + 7 * i);
            }
            for (const std::string end : {"\r\n", "\n"}) {
                const std::string line = romblk_test::hex_record_line(0x00, 0x1234, data, end);
                const bytes input = from_string(line + blank_lines);
                romblk_test::memory_sink image;
                romblk::block_writer writer(image);
                const auto run = romblk::take_clean_records(path, input.data(), input.data() + input.size(), writer);
                ASSERT_EQ(run.records, 1U) << romblk::name_of(path) << ", " << n << " bytes";
                ASSERT_EQ(run.next - input.data(), static_cast<std::ptrdiff_t>(line.size()));
                writer.flush_block();
                const std::vector<block> expected =
                    n == 0 ? std::vector<block>{} : std::vector<block>{block{0x1234, data}};
                EXPECT_EQ(romblk_test::parse_blocks(image.bytes).blocks, expected);
            }
        }
    }
}

} // namespace
