// SPDX-License-Identifier: MIT
// The image turned back into files: Intel HEX of the loaded bytes in file
// order, and the loaded memory as a raw binary over a chosen range.
#pragma once

#include "byte_io.h"
#include "load_map.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace romblk::dump {

// Writes each block as type 00 records of at most 16 bytes that never cross
// its end, CR LF, and an end-of-file record last. The ROM filler that ends
// a romblk image is left out, since romblk adds it again: trailing 0xFF
// bytes are held back, as many as the filler has, until the load map has
// said whether they are it.
class hex_output {
public:
    explicit hex_output(byte_sink& out) : out_(out) {}

    void block(std::uint16_t address, std::span<const std::uint8_t> data);
    // Ends the file: the held-back bytes unless they are the filler, then
    // the end-of-file record.
    void finish(bool ends_in_filler);

private:
    // 0xFF bytes held back, one piece a block.
    struct held_piece {
        std::uint16_t address;
        std::size_t size;
    };

    void hold(std::uint16_t address, std::size_t size);
    void release_all();
    void records(std::uint16_t address, const std::uint8_t* data, std::size_t size);

    byte_sink& out_;
    std::deque<held_piece> held_;
    std::size_t held_size_ = 0;
};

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
