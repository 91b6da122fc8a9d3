// SPDX-License-Identifier: MIT
#include "chips.h"

#include "compare.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace romblk::dump {

namespace {

// Which known chip the bytes are, or none: whole, at its place, both sums.
std::optional<std::size_t> known_index(const chip& c, std::span<const known_chip> known_list)
{
    // A partly loaded chip gets no name even where its fill bytes would make both sums match, so a
    // name vouches for bytes the image really loads.
    if (c.loaded != c.size || c.size != chip_size) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < known_list.size(); ++i) {
        const known_chip& known = known_list[i];
        // The address counts too: the same bytes at another chip's place match nothing here. The
        // index is returned, not the name, because sets list their chips by index.
        if (known.address == c.first && known.crc32 == c.crc32 && known.sha1 == c.sha1) {
            return i;
        }
    }
    return std::nullopt;
}

// Sums size bytes from first, with fill standing in where nothing is loaded. The size may be at
// most the whole ROM area, which is what the buffer holds; known, sets and same are left for
// chips_of to set.
chip chip_over(const loaded_memory& memory, std::uint8_t fill, std::size_t first, std::size_t size)
{
    std::array<std::uint8_t, rom_chips * chip_size> bytes{};
    chip c;
    c.first = static_cast<std::uint16_t>(first);
    // The last address is inclusive: first 0x1000 with size 0x1000 gives 0x1FFF.
    c.last = static_cast<std::uint16_t>(first + size - 1);
    c.size = size;
    for (std::size_t i = 0; i < size; ++i) {
        const bool loaded = memory.loads[first + i] != 0;
        bytes[i] = loaded ? memory.bytes[first + i] : fill;
        c.loaded += loaded ? 1 : 0;
    }
    // The buffer is as long as the whole area, so only its first size bytes are summed; the zeros
    // after a single chip would change both sums.
    const auto data = std::span(bytes).first(size);
    c.crc32 = crc32_of(data);
    c.sha1 = sha1_of(data);
    return c;
}

} // namespace

std::array<chip, rom_chips + 1> chips_of(const loaded_memory& memory, std::uint8_t fill, const loaded_memory* other,
                                         std::span<const known_chip> known, std::span<const known_set> sets)
{
    std::array<chip, rom_chips + 1> chips;
    std::array<std::optional<std::size_t>, rom_chips> found;
    for (std::size_t i = 0; i < rom_chips; ++i) {
        chips[i] = chip_over(memory, fill, i * chip_size, chip_size);
        found[i] = known_index(chips[i], known);
        chips[i].known = found[i] ? known[*found[i]].name : nullptr;
    }
    chip& whole = chips[rom_chips];
    whole = chip_over(memory, fill, 0, rom_chips * chip_size);
    for (const known_set& set : sets) {
        // An empty optional equals no index, so one unrecognized chip rules out every set. Several
        // sets may match, and their names are then joined.
        if (std::equal(found.begin(), found.end(), set.chips.begin(),
                       [](const auto& index, std::size_t wanted) { return index == wanted; })) {
            whole.sets += (whole.sets.empty() ? "" : "; ") + std::string(set.name);
        }
    }
    if (other != nullptr) {
        // The whole area is among these, so it gets its own answer. This goes by the memory and
        // not the sums: a loaded byte that equals fill still differs from an unloaded one.
        for (chip& c : chips) {
            c.same = same_memory(memory, *other, c.first, c.last);
        }
    }
    return chips;
}

const known_machine* machine_named(std::string_view name, std::span<const known_machine> machines)
{
    const auto found = std::find_if(machines.begin(), machines.end(),
                                    [name](const known_machine& machine) { return machine.name == name; });
    // The pointer leads into the table behind the span and is good only as long as that table is.
    return found == machines.end() ? nullptr : &*found;
}

std::string machine_names(std::span<const known_machine> machines)
{
    std::string names;
    for (const known_machine& machine : machines) {
        names += (names.empty() ? "" : ", ") + std::string(machine.name);
    }
    return names;
}

std::vector<chip_file> chip_files_of(const loaded_memory& memory, std::uint8_t fill, const known_machine& machine)
{
    std::vector<chip_file> files;
    for (std::size_t i = 0; i < machine.chip_count; ++i) {
        // Each file starts as fill at its full size, so only loaded addresses need copying, and
        // loaded below the size marks a partly filled file.
        chip_file file{machine.chips[i], std::vector<std::uint8_t>(machine.chips[i].size, fill), 0};
        for (std::size_t at = 0; at < file.bytes.size(); ++at) {
            // The machine's table must keep each chip's address plus size within the address
            // space, since this index is used as it is.
            const std::size_t address = file.chip.address + at;
            if (memory.loads[address] != 0) {
                file.bytes[at] = memory.bytes[address];
                ++file.loaded;
            }
        }
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace romblk::dump
