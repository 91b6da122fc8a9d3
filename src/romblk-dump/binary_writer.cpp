// SPDX-License-Identifier: MIT
#include "binary_writer.h"

#include <array>

namespace romblk::dump {

binary_range choose_binary_range(const load_map& map, std::optional<std::uint16_t> from,
                                 std::optional<std::uint16_t> to)
{
    const auto loaded = map.loaded_span();
    binary_range range;
    // With nothing loaded and no end given there is no range to write, which is a fault only where
    // a start was asked for.
    if (!loaded && !to) {
        range.first = from.value_or(0);
        range.fault = from ? range_fault::nothing_loaded : range_fault::none;
        return range;
    }
    // A bound that was given wins over the loaded span; with nothing loaded, an end of 0x00FF
    // alone gives 0 to 0x00FF.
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
    // The last address is included, so the counter is wider than 16 bits: one that wrapped after
    // 0xFFFF would never end the loop.
    for (std::size_t a = range.first; a <= range.last; ++a) {
        piece[size++] = memory.loads[a] != 0 ? memory.bytes[a] : fill;
        if (size == piece.size()) {
            out.write(piece.data(), size);
            size = 0;
        }
    }
    // The remainder: a range of 5000 bytes leaves 904 here, an exact multiple of 4096 leaves 0.
    out.write(piece.data(), size);
}

} // namespace romblk::dump
