// SPDX-License-Identifier: MIT
#include "outputs.h"

#include "format.h"

#include <algorithm>
#include <array>

namespace romblk::dump {

namespace {

// Blocks enter through hex_output::block in file order. Bytes up to the last one that is not
// filler_byte become records at once, while the trailing run waits in held_, a queue that later
// blocks push out and that finish writes or drops, so finish has to come after the last block. The
// raw binary takes a separate path: choose_binary_range settles the bounds, then write_binary
// walks the loaded memory between them.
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
    // The type byte is 00 and adds nothing, so it is left out of the sum. One byte FF at 0x1234
    // sums to 01 + 12 + 34 + FF = 0x146, and the line is :01123400FFBA.
    unsigned sum = static_cast<unsigned>(size) + (address >> 8U) + (address & 0xFFU);
    at = put_hex_byte(at, static_cast<unsigned>(size));
    at = put_hex_byte(at, address >> 8U);
    at = put_hex_byte(at, address & 0xFFU);
    at = put_hex_byte(at, 0);
    for (std::size_t i = 0; i < size; ++i) {
        at = put_hex_byte(at, data[i]);
        sum += data[i];
    }
    // The outer mask matters when the low byte of the sum is 0: 0x100 - 0 has to come out as 00.
    at = put_hex_byte(at, (0x100U - (sum & 0xFFU)) & 0xFFU);
    *at++ = '\r';
    *at++ = '\n';
    out.write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::size_t>(at - line.data()));
}

void filler_records(byte_sink& out, std::uint16_t address, std::size_t size)
{
    for (std::size_t done = 0; done < size; done += record_most) {
        put_record(out, static_cast<std::uint16_t>(address + done), filler_record.data(),
                   std::min(record_most, size - done));
    }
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
    // Held bytes are given up when this block does not continue them, since the filler is
    // contiguous. The cast lets a piece that ends at 0xFFFF be continued at 0x0000.
    if (!held_.empty()) {
        const held_piece& last = held_.back();
        if (static_cast<std::uint16_t>(last.address + last.size) != address) {
            release_all();
        }
    }
    // Searching backwards makes kept the length up to and including the last other byte: 3E 01 FF
    // FF gives 2, and a block of nothing but 0xFF gives 0.
    const auto last_other =
        std::find_if(data.rbegin(), data.rend(), [](std::uint8_t byte) { return byte != filler_byte; });
    const auto kept = static_cast<std::size_t>(data.rend() - last_other);
    if (kept > 0) {
        // Older bytes go out first, or the records would leave file order.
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
        // Trims from the oldest end, perhaps over several pieces: with 10 bytes too many and a
        // first piece of 4, that piece goes whole and 6 come off the next. held_size_ stays the
        // sum of the piece sizes.
        held_piece& first = held_.front();
        const std::size_t excess = std::min(first.size, held_size_ - filler_size);
        filler_records(out_, first.address, excess);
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
    // Going piece by piece keeps records from crossing the end of a block.
    for (const held_piece& piece : held_) {
        filler_records(out_, piece.address, piece.size);
    }
    held_.clear();
    held_size_ = 0;
}

void hex_output::finish(bool ends_in_filler)
{
    // The load map's filler is the last filler_size bytes loaded, contiguous
    // and all 0xFF: exactly what is held back then.
    if (!ends_in_filler) {
        release_all();
    }
    static constexpr char end_of_file[] = ":00000001FF\r\n";
    out_.write(reinterpret_cast<const std::uint8_t*>(end_of_file), sizeof end_of_file - 1);
}

binary_range choose_binary_range(const load_map& map, std::optional<std::uint16_t> from,
                                 std::optional<std::uint16_t> to)
{
    const auto loaded = map.loaded_span();
    binary_range range;
    // With neither bound given the range is empty without a fault; a lone from has no upper bound
    // to pair with and is one.
    if (!loaded && !to) {
        range.first = from.value_or(0);
        range.fault = from ? range_fault::nothing_loaded : range_fault::none;
        return range;
    }
    // With nothing loaded, this point is reached only when to is given, so the range runs from 0
    // or from up to it, all of it fill.
    range.first = from.value_or(loaded ? loaded->first : 0);
    range.last = to.value_or(loaded ? loaded->second : 0);
    if (range.first > range.last) {
        range.fault = from ? range_fault::from_above_loaded : range_fault::to_below_loaded;
        return range;
    }
    range.any = true;
    return range;
}

void write_binary(byte_sink& out, const loaded_memory& memory, const binary_range& range, std::uint8_t fill)
{
    if (!range.any) {
        return;
    }
    // In pieces small enough for any stack.
    std::array<std::uint8_t, 4096> piece;
    std::size_t size = 0;
    // The counter is wider than 16 bits, so a range that ends at 0xFFFF still ends the loop.
    for (std::size_t a = range.first; a <= range.last; ++a) {
        piece[size++] = memory.loads[a] != 0 ? memory.bytes[a] : fill;
        if (size == piece.size()) {
            out.write(piece.data(), size);
            size = 0;
        }
    }
    out.write(piece.data(), size);
}

} // namespace romblk::dump
