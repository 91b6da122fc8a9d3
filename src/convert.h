// SPDX-License-Identifier: MIT
// The conversion run: name record, input pass, ROM filler, last block, end
// record, from a byte source of HEX text to a byte sink of image bytes.
#pragma once

#include "block_image.h"
#include "byte_io.h"
#include "hex_input.h"

#include <optional>
#include <vector>

namespace romblk {

// How the input ended.
enum class input_end { complete, read_error };

// What the run found, for the words the program says after it.
struct conversion {
    input_end end = input_end::complete;
    // Record lines read: none means the image holds the filler alone.
    std::uint64_t records = 0;
    text_signs signs;
    // Where in the file its first NUL byte (in UTF-16, U+0000) stands: a
    // file that holds one is no text, whatever records it gave.
    std::optional<std::uint64_t> nul_offset;
    // The filler's addresses on which the input placed bytes.
    filler_cover under_filler;
};

// Addresses from first to last, both included.
struct address_run {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};
// The runs of contiguous addresses a cover holds, lowest first.
std::vector<address_run> runs_of(const filler_cover& cover);

// Runs the input pass over the whole input, read by read into chunk,
// until it ends, fails or a 0x1A byte ends the text.
input_end read_all_input(byte_source& hex, hex_pass& pass, std::span<std::uint8_t> chunk);

// The conversion in its fixed order, over the text that the input's
// byte-order mark, if any, says it is. A read error ends the pass as the end
// of the input does, the pending piece of line dropped. chunk is the read
// buffer, got by the caller before anything is written.
conversion convert(byte_source& hex, byte_sink& image, byte_sink& warnings, std::span<std::uint8_t> chunk);

} // namespace romblk
