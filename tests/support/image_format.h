// SPDX-License-Identifier: MIT
#pragma once

// An independent reader and writer of the block image, written from the file
// format alone, so that tests never check the program against itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace romblk_test {

using bytes = std::vector<std::uint8_t>;

struct block {
    std::uint16_t address = 0;
    bytes data;
    bool operator==(const block&) const = default;
};

// A whole image: name record, blocks, end record.
bytes build_image(const std::vector<block>& blocks);
// Only the data blocks, without name and end record.
bytes build_blocks(const std::vector<block>& blocks);

// The eight filler blocks of 0xFF from 0x3000.
std::vector<block> filler_blocks();

// The input's blocks followed by the filler blocks.
std::vector<block> with_filler(std::vector<block> blocks);

struct parsed_image {
    std::vector<block> blocks;
    // Empty when the image is well formed; otherwise what is wrong with it.
    std::string error;
};

// Reads a whole image; checks the name record, each block's count and
// checksum and the end record.
parsed_image parse_image(const bytes& image);
// Reads data blocks only, up to the end of the bytes.
parsed_image parse_blocks(const bytes& data);

// Loads blocks in file order into a 64 KiB memory that starts as fill.
std::array<std::uint8_t, 0x10000> load(const std::vector<block>& blocks, std::uint8_t fill = 0);

// Turns "01 02 0A" or "01020A" into bytes.
bytes from_hex(const std::string& text);
bytes from_string(const std::string& text);

} // namespace romblk_test
