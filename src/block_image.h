// SPDX-License-Identifier: MIT
// The block image: name record, data blocks of at most 256 bytes, end record.
#pragma once

#include "byte_io.h"
#include "format.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace romblk {

// Which of the filler's addresses, 0x3000 on, hold bytes of the blocks.
using filler_cover = std::bitset<filler_size>;

// Gathers runs of bytes into blocks of at most 256 contiguous bytes and
// writes the block image: name record, data blocks, end record.
class block_writer {
public:
    explicit block_writer(byte_sink& out) : out_(out) {}

    // Writes the name record.
    void write_header();
    // Appends count (0 to 256) bytes for the addresses from address on.
    void put_bytes(std::uint16_t address, const std::uint8_t* data, std::size_t count)
    {
        // Most runs continue the block and leave it short of full.
        if (address == next_address && block_fill + count < max_block_size) {
            copy_run(block_buffer.data() + block_fill, data, count);
            block_fill = static_cast<std::uint16_t>(block_fill + count);
            next_address = static_cast<std::uint16_t>(next_address + count);
            return;
        }
        put_bytes_across(address, data, count);
    }
    // Writes out the block being gathered, if there is one.
    void flush_block();
    // Writes the end record with the entry address.
    void write_end_record();
    // The filler's addresses that the blocks so far hold, the one being
    // gathered included: asked before the filler goes in, it says which
    // bytes of the input the filler covers.
    [[nodiscard]] filler_cover filler_addresses_held() const;

private:
    // Keeps the compiler from seeing the loop below as one memcpy of a
    // run-time size, which it would make a slow-starting string move.
    static void hide_from_optimizer([[maybe_unused]] std::uint8_t*& p)
    {
#if defined(__GNUC__) || defined(__clang__)
        __asm__("" : "+r"(p));
#endif
    }

    // Copies a run in fixed-size moves, the last one overlapping the one before.
    static void copy_run(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
    {
        if (count >= 16) {
            const std::uint8_t* const last = from + count - 16;
            for (; from < last; from += 16, to += 16) {
                std::memcpy(to, from, 16);
                hide_from_optimizer(to);
            }
            std::memcpy(to + (last - from), last, 16);
        } else if (count >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + count - 8, from + count - 8, 8);
        } else if (count >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + count - 4, from + count - 4, 4);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = from[i];
            }
        }
    }

    void put_bytes_across(std::uint16_t address, const std::uint8_t* data, std::size_t count);
    static void mark_filler(filler_cover& cover, std::uint16_t start, std::size_t size);

    byte_sink& out_;
    std::array<std::uint8_t, max_block_size> block_buffer{};
    std::uint16_t block_fill = 0;
    // Follows the last byte in block_buffer, modulo 0x10000.
    std::uint16_t next_address = 0;
    filler_cover filler_held_;
};

} // namespace romblk
