// SPDX-License-Identifier: MIT
// The digests that ROM tables quote: CRC-32 (the zlib one) and SHA-1, over
// bytes in memory, and SHA-1's hex text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace romblk::dump {

using sha1_sum = std::array<std::uint8_t, 20>;

std::uint32_t crc32_of(std::span<const std::uint8_t> data);
sha1_sum sha1_of(std::span<const std::uint8_t> data);
// A SHA-1 in lower-case hex, as MAME and ROM tables write it.
std::string sha1_text(const sha1_sum& sum);

// The bytes of a SHA-1 written as 40 hex digits, as a table holds it.
constexpr sha1_sum sha1_from_text(const char (&text)[41])
{
    const auto nibble = [](char c) {
        return static_cast<std::uint8_t>(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
    };
    sha1_sum sum{};
    for (std::size_t i = 0; i < sum.size(); ++i) {
        sum[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4U | nibble(text[2 * i + 1]));
    }
    return sum;
}

} // namespace romblk::dump
