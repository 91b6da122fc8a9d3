// SPDX-License-Identifier: MIT
#include "chips.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using romblk::dump::chips_of;
using romblk::dump::known_chip;
using romblk::dump::loaded_memory;
using romblk::dump::sha1_from_text;

constexpr romblk::dump::sha1_sum ramp_sha1 = sha1_from_text("e9dded8c84614e894501965af60c2525794a8c7d");

// Gives each address its own low byte and a load count of 1. As 0x1000 is a multiple of 256, each
// 4 KiB stretch from such an address holds the bytes of the ramp case above and has its CRC-32,
// 0xa2912082.
loaded_memory ramp_loaded(std::size_t first, std::size_t size)
{
    loaded_memory memory;
    for (std::size_t a = first; a < first + size; ++a) {
        memory.bytes[a] = static_cast<std::uint8_t>(a & 0xFF);
        memory.loads[a] = 1;
    }
    return memory;
}

// A chip is named only whole, at its place, with both sums equal.
TEST(chips, a_chip_is_known_only_whole_and_with_both_sums)
{
    const known_chip known[] = {
        {0x1000, 0xa2912082, ramp_sha1, "ramp.z2, the test's machine"},
        {0x2000, 0xa2912082, sha1_from_text("0000000000000000000000000000000000000000"), "same crc32, other sha1"},
    };
    const auto whole = chips_of(ramp_loaded(0x0000, 0x3000), 0xFF, nullptr, known);
    EXPECT_EQ(whole[0].known, nullptr) << "the same bytes at another address";
    ASSERT_NE(whole[1].known, nullptr);
    EXPECT_STREQ(whole[1].known, "ramp.z2, the test's machine");
    EXPECT_EQ(whole[2].known, nullptr) << "only the CRC-32 matches";
    EXPECT_EQ(whole[3].loaded, 0x3000U);
    EXPECT_EQ(whole[1].first, 0x1000);
    EXPECT_EQ(whole[1].last, 0x1FFF);

    auto changed = ramp_loaded(0x0000, 0x3000);
    changed.bytes[0x1800] ^= 1;
    EXPECT_EQ(chips_of(changed, 0xFF, nullptr, known)[1].known, nullptr) << "one byte changed";

    // Partly loaded: the sums are over the fill byte where nothing is, and
    // no chip is named even where they would match.
    auto part = ramp_loaded(0x1000, 0x800);
    for (std::size_t a = 0x1800; a < 0x2000; ++a) {
        part.bytes[a] = static_cast<std::uint8_t>(a & 0xFF);
    }
    const auto partly = chips_of(part, static_cast<std::uint8_t>(0x00), nullptr, known)[1];
    EXPECT_EQ(partly.loaded, 0x800U);
    EXPECT_EQ(partly.known, nullptr);
    std::vector<std::uint8_t> expected(0x1000, 0x00);
    for (std::size_t i = 0; i < 0x800; ++i) {
        expected[i] = static_cast<std::uint8_t>(i & 0xFF);
    }
    EXPECT_EQ(partly.crc32, romblk::dump::crc32_of(expected));
}

// The whole area names every BIOS set whose three chips these are, and
// only where all three are that set's, each whole.
TEST(chips, the_whole_area_names_each_set_its_three_chips_make)
{
    const known_chip known[] = {
        {0x0000, 0xa2912082, ramp_sha1, "r1"},
        {0x1000, 0xa2912082, ramp_sha1, "r2"},
        {0x2000, 0xa2912082, ramp_sha1, "r3"},
        {0x2000, 0x00000000, ramp_sha1, "other r3"},
    };
    const romblk::dump::known_set sets[] = {
        {"m1, Ramp Basic", {0, 1, 2}},
        {"m2, Other Basic", {0, 1, 3}},
        {"m3, Ramp Basic Too", {0, 1, 2}},
    };
    const auto ramp = ramp_loaded(0x0000, 0x3000);
    EXPECT_EQ(chips_of(ramp, 0xFF, nullptr, known, sets)[3].sets, "m1, Ramp Basic; m3, Ramp Basic Too");
    auto changed = ramp;
    changed.bytes[0x2FFF] ^= 1;
    EXPECT_EQ(chips_of(changed, 0xFF, nullptr, known, sets)[3].sets, "") << "one chip is no known one";
    auto part = ramp;
    part.loads[0x0000] = 0;
    part.bytes[0x0000] = 0x00;
    EXPECT_EQ(chips_of(part, 0x00, nullptr, known, sets)[3].sets, "") << "the same sums, a byte not loaded";
}

// Compared with other memory, each chip says whether it is the same
// there, the whole area too; alone, none says.
TEST(chips, each_chip_compared_says_same_or_changed)
{
    const auto ramp = ramp_loaded(0x0000, 0x3000);
    auto patched = ramp;
    patched.bytes[0x1FFF] ^= 1;
    auto shorter = ramp;
    shorter.loads[0x2000] = 0;
    const struct {
        const char* name;
        const loaded_memory* other;
        std::array<std::optional<bool>, 4> same;
    } cases[] = {
        {"alone", nullptr, {}},
        {"itself", &ramp, {true, true, true, true}},
        {"a_byte_at_a_chips_end", &patched, {true, false, true, false}},
        {"a_byte_loaded_on_one_side", &shorter, {true, true, false, false}},
    };
    for (const auto& c : cases) {
        const auto chips = chips_of(ramp, 0xFF, c.other);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i].same, c.same[i]) << c.name << " chip " << i;
        }
    }
}

// A machine's chip files are the memory at each chip's addresses, the fill
// byte where nothing is loaded, in the machine's order and sizes.
TEST(chips, a_machines_chip_files_are_its_addresses_of_memory)
{
    const romblk::dump::known_machine machines[] = {
        {"two", "Two Chips", 2, {{{"hi.z2", 0x1800, 0x0800}, {"lo.z1", 0x0000, 0x1000}}}, 1, {{"font.z9"}}},
        {"one", "One Chip", 1, {{{"only.rom", 0x0000, 0x1000}}}, 0, {}},
    };
    EXPECT_EQ(romblk::dump::machine_named("one", machines), &machines[1]);
    EXPECT_EQ(romblk::dump::machine_named("on", machines), nullptr);
    EXPECT_EQ(romblk::dump::machine_names(machines), "two, one");
    EXPECT_NE(romblk::dump::machine_named("trs80l2"), nullptr) << "the default machine is known";

    auto memory = ramp_loaded(0x0000, 0x1F00);
    const auto files = romblk::dump::chip_files_of(memory, 0x5A, machines[0]);
    ASSERT_EQ(files.size(), 2U);
    EXPECT_STREQ(files[0].chip.file, "hi.z2");
    ASSERT_EQ(files[0].bytes.size(), 0x800U);
    EXPECT_EQ(files[0].loaded, 0x700U);
    EXPECT_EQ(files[0].bytes[0], 0x00) << "0x1800 & 0xFF";
    EXPECT_EQ(files[0].bytes[0x6FF], 0xFF) << "0x1EFF & 0xFF";
    EXPECT_EQ(files[0].bytes[0x700], 0x5A) << "not loaded: the fill byte";
    EXPECT_EQ(files[1].loaded, 0x1000U);
    EXPECT_EQ(files[1].bytes[0x123], 0x23);
}

} // namespace
