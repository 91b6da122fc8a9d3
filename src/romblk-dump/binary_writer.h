// SPDX-License-Identifier: MIT
// The loaded memory as a raw binary, over the range the options choose.
#pragma once

#include "byte_io.h"
#include "load_map.h"

#include <cstdint>
#include <optional>

namespace romblk::dump {

// Why a binary's range selects no address.
enum class range_fault { none, from_above_loaded, to_below_loaded, nothing_loaded };

// The addresses a binary covers: those given, and the lowest or highest
// loaded address for what is not; none at all when nothing is loaded and
// no address is given. With a fault, first and last are still the
// address given and the loaded bound it passes, for the message.
struct binary_range {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool any = false;
    range_fault fault = range_fault::none;
};

binary_range choose_binary_range(const load_map& map, std::optional<std::uint16_t> from,
                                 std::optional<std::uint16_t> to);

// Writes memory over the range, unloaded addresses as fill.
void write_binary(byte_sink& out, const loaded_memory& memory, const binary_range& range, std::uint8_t fill);

} // namespace romblk::dump
