// SPDX-License-Identifier: MIT
#include "digests.h"

#include <algorithm>

namespace romblk::dump {

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            // Each step shifts out the low bit and folds in the reflected polynomial if that bit
            // was set. Entry 128 shifts down to 1 in seven steps, and the eighth makes it
            // 0xEDB88320.
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        }
        table[n] = c;
    }
    return table;
}();

std::uint32_t rotate_left(std::uint32_t value, unsigned by)
{
    // The count must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a
    // 32-bit value.
    return (value << by) | (value >> (32U - by));
}

// One 64-byte block of SHA-1 into the state.
void sha1_block(std::array<std::uint32_t, 5>& state, const std::uint8_t* block)
{
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // SHA-1 reads its words high byte first, whatever the host's byte order. Each byte is
        // widened before the shift, so that no set bit reaches the sign of an int.
        w[i] = (std::uint32_t{block[4 * i]} << 24U) | (std::uint32_t{block[4 * i + 1]} << 16U) |
               (std::uint32_t{block[4 * i + 2]} << 8U) | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 80; ++i) {
        w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    // Working copies: the state keeps its value from before the block, which the end of the
    // function adds to the result.
    auto [a, b, c, d, e] = state;
    for (std::size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999U;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1U;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCU;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6U;
        }
        // Computed before the shuffle below, which overwrites its inputs; the shuffle runs from e
        // back to a so that each value moves on before it is replaced.
        const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> data)
{
    // Starting from all ones makes leading zero bytes count. The final inversion undoes this for
    // empty input, whose sum is 0.
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t byte : data) {
        c = crc_table[(c ^ byte) & 0xFFU] ^ (c >> 8U);
    }
    return c ^ 0xFFFFFFFFU;
}

std::array<std::uint8_t, 20> sha1_of(std::span<const std::uint8_t> data)
{
    std::array<std::uint32_t, 5> state = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};
    std::size_t done = 0;
    // Whole blocks are taken straight from the data, leaving 0 to 63 bytes for the tail.
    for (; done + 64 <= data.size(); done += 64) {
        sha1_block(state, data.data() + done);
    }
    // The last bytes, the 0x80 that ends them, and the length in bits.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t left = data.size() - done;
    std::copy_n(data.data() + done, left, tail.begin());
    tail[left] = 0x80;
    // The 0x80 and the 8 length bytes need 9 bytes after the data: 55 left over fill one block
    // exactly, while 56 need a second.
    const std::size_t tail_size = left + 9 <= 64 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t{data.size()} * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        // The length goes high byte last to first, ending the final block; the zeros between it
        // and the 0x80 are the padding.
        tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t at = 0; at < tail_size; at += 64) {
        sha1_block(state, tail.data() + at);
    }
    std::array<std::uint8_t, 20> sum{};
    for (std::size_t i = 0; i < 20; ++i) {
        // Words come out high byte first: byte 0 is the top of state[0], and byte 5 is state[1]
        // shifted down by 16.
        sum[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    }
    return sum;
}

std::string sha1_text(const std::array<std::uint8_t, 20>& sum)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : sum) {
        // The high digit goes first, the order in which sha1_from_text reads them.
        text += digits[byte >> 4U];
        text += digits[byte & 0xFU];
    }
    return text;
}

} // namespace romblk::dump
