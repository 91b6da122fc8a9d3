// SPDX-License-Identifier: MIT
// The block image's bytes, named once for the writer and the reader: the
// TRS-80 SYSTEM cassette block layout with a fixed name and ROM filler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace romblk {

// The file romblk writes and romblk-dump reads by default.
inline constexpr char image_file_name[] = "m1l2rom.3bn";

// Name record: the marker and six characters of name.
inline constexpr std::uint8_t name_record_marker = 0x55;
inline constexpr std::string_view image_name = "M1L2RM";
inline constexpr std::size_t name_record_size = 1 + 6;

// Data block: marker, count (0 for 256), address low and high, the bytes,
// checksum of the address bytes and the data.
inline constexpr std::uint8_t data_block_marker = 0x3C;
inline constexpr std::size_t block_head_size = 4;
inline constexpr std::size_t max_block_size = 256;

// A data block's checksum: the address bytes and the data, modulo 256.
// Summed in bytes: only the sum modulo 256 counts, and byte lanes vectorize widest.
constexpr std::uint8_t block_checksum(std::uint16_t address, const std::uint8_t* data, std::size_t size)
{
    auto sum = static_cast<std::uint8_t>((address & 0xFFU) + (address >> 8U));
    for (std::size_t i = 0; i < size; ++i) {
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    return sum;
}

// End record: marker and the entry address, low byte first.
inline constexpr std::uint8_t end_record_marker = 0x78;
inline constexpr std::size_t end_record_size = 3;
inline constexpr std::uint16_t entry_address = 0x0000;

// Cassette images may start with a leader of zero bytes and a sync byte.
inline constexpr std::uint8_t leader_byte = 0x00;
inline constexpr std::uint8_t sync_byte = 0xA5;

// The ROM filler romblk adds after the input's bytes: 0xFF over
// 0x3000-0x37FF, in eight runs of one block each.
inline constexpr std::uint8_t filler_byte = 0xFF;
inline constexpr std::uint16_t filler_start = 0x3000;
inline constexpr unsigned filler_blocks = 8;
inline constexpr std::size_t filler_size = filler_blocks * max_block_size;
inline constexpr std::uint16_t filler_end = filler_start + filler_size;

} // namespace romblk
