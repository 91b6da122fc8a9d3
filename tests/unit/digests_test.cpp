// SPDX-License-Identifier: MIT
#include "digests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Expected values from Python's zlib.crc32 and hashlib.sha1; the short ones
// put SHA-1's padding on each side of a block's end.
TEST(digests, crc32_and_sha1_as_zlib_and_hashlib_give_them)
{
    // The index handed to byte_at lets one helper build both constant and position-dependent data.
    // Its auto parameter takes lambdas of different return types, int for the zeros and
    // std::size_t for the ramp.
    const auto filled = [](std::size_t size, auto byte_at) {
        std::vector<std::uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = static_cast<std::uint8_t>(byte_at(i));
        }
        return data;
    };
    // SHA-1 pads with one 0x80 byte and an 8-byte length, in blocks of 64. So 55 bytes fill one
    // block exactly (55 + 1 + 8 = 64), 56 spill into a second, and 64 leave a second block of
    // padding alone. The pattern row wraps within a byte: index 36 gives 255, index 37 gives 262 &
    // 0xFF = 6.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint32_t crc32;
        const char* sha1;
    } cases[] = {
        {"zeros", filled(4096, [](std::size_t) { return 0; }), 0xc71c0011, "1ceaf73df40e531df3bfb26b4fb7cd95fb7bff1d"},
        {"0xff", filled(4096, [](std::size_t) { return 0xFF; }), 0xf154670a,
         "e0c66649d1434eca3435033a32634cb90cef0f31"},
        {"ramp", filled(4096, [](std::size_t i) { return i & 0xFF; }), 0xa2912082,
         "e9dded8c84614e894501965af60c2525794a8c7d"},
        {"pattern", filled(4096, [](std::size_t i) { return (i * 7 + 3) & 0xFF; }), 0x5e4e1995,
         "6272f6754cd52a09ecc9c22764b6cc138a7c907b"},
        {"empty", {}, 0x00000000, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", {'a', 'b', 'c'}, 0x352441c2, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"55_zeros", filled(55, [](std::size_t) { return 0; }), 0x113bc241, "8e8832c642a6a38c74c17fc92ccedc266c108e6c"},
        {"56_zeros", filled(56, [](std::size_t) { return 0; }), 0xd3c8a549, "9438e360f578e12c0e0e8ed28e2c125c1cefee16"},
        {"64_zeros", filled(64, [](std::size_t) { return 0; }), 0x758d6336, "c8d7d0ef0eedfa82d2ea1aa592845b9a6d4b02b7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(romblk::dump::crc32_of(c.data), c.crc32) << c.name;
        // The comparison is of text, so sha1_text has to give its hex letters in lower case, as
        // the rows do.
        EXPECT_EQ(romblk::dump::sha1_text(romblk::dump::sha1_of(c.data)), c.sha1) << c.name;
    }
}

// A table's SHA-1 text is the bytes the digest gives, in either case.
TEST(digests, a_tables_text_is_the_digests_bytes)
{
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    // The abc row above checks this same digest as text, so a failure here alone points to the
    // parsing in sha1_from_text.
    EXPECT_EQ(romblk::dump::sha1_from_text("a9993e364706816aba3e25717850c26c9cd0d89d"), romblk::dump::sha1_of(abc));
    EXPECT_EQ(romblk::dump::sha1_from_text("A9993E364706816ABA3E25717850C26C9CD0D89D"), romblk::dump::sha1_of(abc));
}

} // namespace
