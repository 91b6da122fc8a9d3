// SPDX-License-Identifier: MIT
// Two images' memory compared by address: the runs of addresses where they
// differ, a byte that one loads and the other does not counting too; and a
// ROM's bytes as memory, for an image compared with the ROM itself.
#pragma once

#include "load_map.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace romblk::dump {

// One run of addresses that differ, lowest first.
struct difference {
    std::uint16_t first = 0;
    std::uint32_t length = 0;
};

// Where the runs go, each once it has ended.
class difference_lines {
public:
    virtual void run(const difference& run) = 0;

protected:
    difference_lines() = default;
    difference_lines(const difference_lines&) = default;
    difference_lines& operator=(const difference_lines&) = default;
    ~difference_lines() = default;
};

// What a comparison found, as plain counts for the text and the status.
struct comparison {
    std::uint64_t bytes = 0;
    std::uint64_t runs = 0;
    [[nodiscard]] bool same() const { return bytes == 0; }
};

comparison compare_memory(const loaded_memory& a, const loaded_memory& b, difference_lines& lines);

// Whether a and b load the same bytes over first to last, both included.
bool same_memory(const loaded_memory& a, const loaded_memory& b, std::size_t first, std::size_t last);

// A ROM's bytes into memory from address on, each loaded once; false,
// loading nothing, where they would pass 0xFFFF.
bool load_rom(loaded_memory& memory, std::size_t address, std::span<const std::uint8_t> bytes);
// Forgets what image loads outside the addresses rom loads: an image is
// compared with a ROM where the ROM is, not over the rest of memory.
void keep_where_loaded(loaded_memory& image, const loaded_memory& rom);

} // namespace romblk::dump
