// SPDX-License-Identifier: MIT
#include "block_image.h"

#include <algorithm>
#include <cstring>

namespace romblk {

void block_writer::write_header()
{
    std::array<std::uint8_t, name_record_size> record{name_record_marker};
    std::copy(image_name.begin(), image_name.end(), record.begin() + 1);
    out_.write(record.data(), record.size());
}

// The general case: a run that starts a new block or fills the current one.
void block_writer::put_bytes_across(std::uint16_t address, const std::uint8_t* data, std::size_t count)
{
    while (count > 0) {
        if (address != next_address) {
            flush_block();
        }
        const std::size_t chunk = std::min<std::size_t>(count, max_block_size - block_fill);
        std::memcpy(block_buffer.data() + block_fill, data, chunk);
        data += chunk;
        // Load addresses wrap modulo 0x10000: a run past 0xFFFF goes on at 0x0000.
        address = static_cast<std::uint16_t>(address + chunk);
        next_address = address;
        block_fill = static_cast<std::uint16_t>(block_fill + chunk);
        if (block_fill == max_block_size) {
            flush_block();
        }
        count -= chunk;
    }
}

void block_writer::flush_block()
{
    if (block_fill == 0) {
        return;
    }
    const auto start = static_cast<std::uint16_t>(next_address - block_fill);
    const auto low = static_cast<std::uint8_t>(start & 0xFFU);
    const auto high = static_cast<std::uint8_t>(start >> 8U);
    // The count byte of a full 256-byte block is 0.
    const std::array<std::uint8_t, block_head_size> head{data_block_marker,
                                                         static_cast<std::uint8_t>(block_fill & 0xFFU), low, high};
    const std::uint8_t checksum = block_checksum(start, block_buffer.data(), block_fill);
    out_.write(head.data(), head.size());
    out_.write(block_buffer.data(), block_fill);
    out_.write(&checksum, 1);
    mark_filler(filler_held_, start, block_fill);
    block_fill = 0;
}

// Once a block, not once a record: a block that wraps past 0xFFFF ends
// below 0x0100, far from the filler, so one straight span is enough.
void block_writer::mark_filler(filler_cover& cover, std::uint16_t start, std::size_t size)
{
    const std::size_t first = std::max<std::size_t>(start, filler_start);
    const std::size_t end = std::min<std::size_t>(start + size, filler_start + filler_size);
    for (std::size_t address = first; address < end; ++address) {
        cover.set(address - filler_start);
    }
}

filler_cover block_writer::filler_addresses_held() const
{
    filler_cover cover = filler_held_;
    mark_filler(cover, static_cast<std::uint16_t>(next_address - block_fill), block_fill);
    return cover;
}

void block_writer::write_end_record()
{
    static constexpr std::array<std::uint8_t, end_record_size> record{end_record_marker, entry_address & 0xFFU,
                                                                      entry_address >> 8U};
    out_.write(record.data(), record.size());
}

} // namespace romblk
