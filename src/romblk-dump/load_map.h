// SPDX-License-Identifier: MIT
// What an image loads, as a model: the 64 KiB memory as a loader leaves
// it, the ranges of contiguous blocks with the earlier ranges each one
// loads over, and whether the image ends in the ROM filler. Made from the
// blocks in file order; the text is the report's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace romblk::dump {

inline constexpr std::size_t address_space = 0x10000;

// The memory as the blocks leave it: the last byte loaded wins.
struct loaded_memory {
    std::array<std::uint8_t, address_space> bytes{};
    // How often each address was loaded, up to 255.
    std::array<std::uint8_t, address_space> loads{};
};

// Addresses of an earlier range that a later one loads over.
struct map_cover {
    std::uint16_t first = 0;
    std::uint64_t length = 0;
    // The earlier range, as its line showed it.
    std::uint16_t earlier_start = 0;
    std::uint64_t earlier_bytes = 0;
};

// One line of the load map: contiguous blocks joined, the ROM filler apart
// from the data that runs into it. A block that crosses from the data into
// the filler is counted once, with the data.
struct map_range {
    std::uint16_t start = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    bool filler = false;
    // Longer than 64 KiB: it wraps past 0xFFFF over its own bytes.
    [[nodiscard]] bool wraps() const { return bytes > address_space; }
    std::span<const map_cover> covers;
};

// Where the load map's lines go, each once its range has ended.
class map_lines {
public:
    virtual void range(const map_range& range) = 0;

protected:
    map_lines() = default;
    map_lines(const map_lines&) = default;
    map_lines& operator=(const map_lines&) = default;
    ~map_lines() = default;
};

// Which earlier range each address holds is followed only for lines that
// are wanted, and the memory is kept only where it is wanted: a model with
// neither decides the filler alone, as the HEX output needs.
class load_map {
public:
    explicit load_map(map_lines* lines, bool keep_memory = true);
    load_map(const load_map&) = delete;
    load_map& operator=(const load_map&) = delete;
    ~load_map();

    void block(std::uint16_t address, std::span<const std::uint8_t> data);
    // Ends the image: the last range, and the ROM filler.
    void finish();
    // Stops following the lines for good, as when what keeps them is full.
    void drop_lines();

    // All zero where the memory is not kept.
    [[nodiscard]] const loaded_memory& memory() const;
    // Whether the image ends in the ROM filler: the last filler_size bytes
    // of its last range, all 0xFF, at 0x3000-0x37FF, as romblk adds it.
    [[nodiscard]] bool ends_in_filler() const;
    // Lowest and highest address loaded; none when nothing is.
    [[nodiscard]] std::optional<std::pair<std::uint16_t, std::uint16_t>> loaded_span() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace romblk::dump
