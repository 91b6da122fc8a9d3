// SPDX-License-Identifier: MIT
#include "outputs.h"

#include "format.h"

#include <algorithm>
#include <array>

namespace romblk::dump {

namespace {

constexpr std::size_t record_most = 16;
constexpr std::array<std::uint8_t, record_most> filler_record = [] {
    std::array<std::uint8_t, record_most> bytes{};
    bytes.fill(filler_byte);
    return bytes;
}();

// The colon, count, address, type, 16 data bytes and checksum, CR LF.
constexpr std::size_t longest_line = 1 + 2 * (4 + record_most + 1) + 2;

char* put_hex_byte(char* at, unsigned byte)
{
    constexpr char digits[] = "0123456789ABCDEF";
    at[0] = digits[(byte >> 4U) & 0xFU];
    at[1] = digits[byte & 0xFU];
    return at + 2;
}

// One type 00 record line.
void put_record(byte_sink& out, std::uint16_t address, const std::uint8_t* data, std::size_t size)
{
    std::array<char, longest_line> line;
    char* at = line.data();
    *at++ = ':';
    unsigned sum = static_cast<unsigned>(size) + (address >> 8U) + (address & 0xFFU);
    at = put_hex_byte(at, static_cast<unsigned>(size));
    at = put_hex_byte(at, address >> 8U);
    at = put_hex_byte(at, address & 0xFFU);
    at = put_hex_byte(at, 0);
    for (std::size_t i = 0; i < size; ++i) {
        at = put_hex_byte(at, data[i]);
        sum += data[i];
    }
    at = put_hex_byte(at, (0x100U - (sum & 0xFFU)) & 0xFFU);
    *at++ = '\r';
    *at++ = '\n';
    out.write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::size_t>(at - line.data()));
}

} // namespace

void hex_output::records(std::uint16_t address, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t done = 0; done < size; done += record_most) {
        put_record(out_, static_cast<std::uint16_t>(address + done), data + done, std::min(record_most, size - done));
    }
}

void hex_output::block(std::uint16_t address, std::span<const std::uint8_t> data)
{
    if (!held_.empty()) {
        const held_piece& last = held_.back();
        if (static_cast<std::uint16_t>(last.address + last.size) != address) {
            release_all();
        }
    }
    const auto last_other =
        std::find_if(data.rbegin(), data.rend(), [](std::uint8_t byte) { return byte != filler_byte; });
    const auto kept = static_cast<std::size_t>(data.rend() - last_other);
    if (kept > 0) {
        release_all();
        records(address, data.data(), kept);
    }
    if (kept < data.size()) {
        hold(static_cast<std::uint16_t>(address + kept), data.size() - kept);
    }
}

void hex_output::hold(std::uint16_t address, std::size_t size)
{
    held_.push_back({address, size});
    held_size_ += size;
    // Only the filler's worth of bytes can still be the filler: older ones go out.
    while (held_size_ > filler_size) {
        held_piece& first = held_.front();
        const std::size_t excess = std::min(first.size, held_size_ - filler_size);
        for (std::size_t done = 0; done < excess; done += record_most) {
            put_record(out_, static_cast<std::uint16_t>(first.address + done), filler_record.data(),
                       std::min(record_most, excess - done));
        }
        first.address = static_cast<std::uint16_t>(first.address + excess);
        first.size -= excess;
        held_size_ -= excess;
        if (first.size == 0) {
            held_.pop_front();
        }
    }
}

void hex_output::release_all()
{
    for (const held_piece& piece : held_) {
        for (std::size_t done = 0; done < piece.size; done += record_most) {
            put_record(out_, static_cast<std::uint16_t>(piece.address + done), filler_record.data(),
                       std::min(record_most, piece.size - done));
        }
    }
    held_.clear();
    held_size_ = 0;
}

void hex_output::finish()
{
    const bool filler = held_size_ == filler_size && held_.front().address == filler_start;
    if (!filler) {
        release_all();
    }
    static constexpr char end_of_file[] = ":00000001FF\r\n";
    out_.write(reinterpret_cast<const std::uint8_t*>(end_of_file), sizeof end_of_file - 1);
}

void write_binary(byte_sink& out, const loaded_memory& memory, std::uint16_t first, std::uint16_t last,
                  std::uint8_t fill)
{
    std::array<std::uint8_t, address_space> image;
    std::size_t size = 0;
    for (std::size_t a = first; a <= last; ++a) {
        image[size++] = memory.loads[a] != 0 ? memory.bytes[a] : fill;
    }
    out.write(image.data(), size);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> loaded_range(const loaded_memory& memory)
{
    const auto loaded = [](std::uint8_t loads) { return loads != 0; };
    const auto lowest = std::find_if(memory.loads.begin(), memory.loads.end(), loaded);
    if (lowest == memory.loads.end()) {
        return std::nullopt;
    }
    const auto highest = std::find_if(memory.loads.rbegin(), memory.loads.rend(), loaded);
    return std::pair{static_cast<std::uint16_t>(lowest - memory.loads.begin()),
                     static_cast<std::uint16_t>(memory.loads.rend() - highest - 1)};
}

} // namespace romblk::dump
