// SPDX-License-Identifier: MIT
// The conversion run: name record, input pass, ROM filler, last block, end
// record, from a byte source of HEX text to a byte sink of image bytes.
#pragma once

#include "byte_io.h"
#include "hex_input.h"

namespace romblk {

// How the input ended.
enum class input_end { complete, read_error };

// Size of one read of the HEX text.
inline constexpr std::size_t hex_read_size = std::size_t{1} << 17;

// Runs the input pass over the whole input, read by read into chunk,
// until it ends, fails or a 0x1A byte ends the text.
input_end read_all_input(byte_source& hex, hex_pass& pass, std::span<std::uint8_t> chunk);

// The conversion in its fixed order. A read error ends the pass as the end
// of the input does, the pending piece of line dropped. chunk is the read
// buffer, got by the caller before anything is written.
input_end convert(byte_source& hex, byte_sink& image, byte_sink& warnings, std::span<std::uint8_t> chunk);

} // namespace romblk
