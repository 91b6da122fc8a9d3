// SPDX-License-Identifier: MIT
#include "compare.h"

namespace romblk::dump {

namespace {

bool differs(const loaded_memory& a, const loaded_memory& b, std::size_t address)
{
    const bool in_a = a.loads[address] != 0;
    const bool in_b = b.loads[address] != 0;
    // Bytes are compared only where both sides load, so whatever lies at an unloaded address never
    // matters; keep_where_loaded relies on this and clears just the flag.
    return in_a != in_b || (in_a && a.bytes[address] != b.bytes[address]);
}

} // namespace

comparison compare_memory(const loaded_memory& a, const loaded_memory& b, difference_lines& lines)
{
    comparison found;
    std::size_t address = 0;
    while (address < address_space) {
        if (!differs(a, b, address)) {
            ++address;
            continue;
        }
        const std::size_t first = address;
        while (address < address_space && differs(a, b, address)) {
            ++address;
        }
        // Differences at 0x0010 to 0x0012 stop the inner loop at 0x0013 and give first 0x0010,
        // length 3. The length needs more than 16 bits: a run over all of memory is 0x10000 long.
        const difference run{static_cast<std::uint16_t>(first), static_cast<std::uint32_t>(address - first)};
        found.bytes += run.length;
        ++found.runs;
        lines.run(run);
    }
    return found;
}

bool same_memory(const loaded_memory& a, const loaded_memory& b, std::size_t first, std::size_t last)
{
    // The counter is wider than an address, so a last of 0xFFFF still ends the loop.
    for (std::size_t address = first; address <= last; ++address) {
        if (differs(a, b, address)) {
            return false;
        }
    }
    return true;
}

bool load_rom(loaded_memory& memory, std::size_t address, std::span<const std::uint8_t> bytes)
{
    // Testing the address first keeps the subtraction from wrapping. At 0xF000 there is room for
    // 0x1000 bytes: that many fit, one more is refused before anything is written.
    if (address > address_space || bytes.size() > address_space - address) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        memory.bytes[address + i] = bytes[i];
        memory.loads[address + i] = 1;
    }
    return true;
}

void keep_where_loaded(loaded_memory& image, const loaded_memory& rom)
{
    for (std::size_t address = 0; address < address_space; ++address) {
        if (rom.loads[address] == 0) {
            image.loads[address] = 0;
        }
    }
}

} // namespace romblk::dump
