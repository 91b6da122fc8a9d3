// SPDX-License-Identifier: MIT
// The ROM area as chips: each 4 KiB chip of 0x0000-0x2FFF and the whole
// area, its CRC-32 (the zlib one) and SHA-1 over the loaded memory, how
// much of it is loaded, and the known chip or set it is, if any; and the
// chip files of a machine MAME knows, as the memory fills them.
#pragma once

#include "digests.h"
#include "known_chips.h"
#include "load_map.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace romblk::dump {

inline constexpr std::size_t chip_size = 0x1000;
inline constexpr std::size_t rom_chips = 3;

struct chip {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    // Of its bytes, how many the image loads; the rest are the fill byte.
    std::size_t loaded = 0;
    std::size_t size = 0;
    std::uint32_t crc32 = 0;
    sha1_sum sha1{};
    // The known chip's name, where every byte is loaded and both sums match.
    const char* known = nullptr;
    // The whole area's: the BIOS sets whose three chips these are, each
    // named by its machine and set, "; " between them.
    std::string sets;
    // In a comparison, whether the other side loads the same bytes here.
    std::optional<bool> same;
};

// The three chips, then the whole ROM area, each matched against known,
// the whole area against sets; with other, each compared with it.
std::array<chip, rom_chips + 1> chips_of(const loaded_memory& memory, std::uint8_t fill,
                                         const loaded_memory* other = nullptr,
                                         std::span<const known_chip> known = known_chips,
                                         std::span<const known_set> sets = known_sets);

// The machine of that name, or none.
const known_machine* machine_named(std::string_view name, std::span<const known_machine> machines = known_machines);
// Every machine's name, ", " between them.
std::string machine_names(std::span<const known_machine> machines = known_machines);

// A machine's chip file as the memory fills it: the fill byte where
// nothing is loaded.
struct chip_file {
    machine_chip chip{};
    std::vector<std::uint8_t> bytes;
    std::size_t loaded = 0;
};
std::vector<chip_file> chip_files_of(const loaded_memory& memory, std::uint8_t fill, const known_machine& machine);

} // namespace romblk::dump
