// SPDX-License-Identifier: MIT
#include "image_format.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace romblk_test {

namespace {

// Writes and reads the block image on its own terms, so tests can build expected files and take
// real ones apart. A block is 0x3C, a count, the address low byte first, the data and a checksum
// over address and data: 0x55 at 0x0010 gives 3C 01 10 00 55 65. A count of 0 stands for 256, so a
// block must hold 1 to 256 bytes. Both parsers share read_blocks, and load replays parsed blocks
// into memory, where later blocks win.
void append_block(bytes& out, const block& b)
{
    out.push_back(0x3C);
    out.push_back(static_cast<std::uint8_t>(b.data.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(b.address & 0xFF));
    out.push_back(static_cast<std::uint8_t>(b.address >> 8));
    unsigned sum = (b.address & 0xFFu) + (b.address >> 8u);
    for (const auto v : b.data) {
        out.push_back(v);
        sum += v;
    }
    out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
}

// On return, pos is at the end record, at the faulty block or at the end of the data, and
// parse_image continues from it. Blocks read before an error stay in the result.
parsed_image read_blocks(const bytes& data, std::size_t& pos, bool stop_at_end_record)
{
    parsed_image result;
    while (pos < data.size()) {
        // Tested only where a block would start, so a 0x78 among the data bytes does not end the
        // reading.
        if (stop_at_end_record && data[pos] == 0x78) {
            return result;
        }
        if (data[pos] != 0x3C) {
            result.error = "no block marker at offset " + std::to_string(pos);
            return result;
        }
        // Five bytes are the marker, count, two address bytes and checksum. The check must precede
        // the reads of the count and address.
        if (data.size() - pos < 5) {
            result.error = "truncated block head at offset " + std::to_string(pos);
            return result;
        }
        const std::size_t count = data[pos + 1] == 0 ? 256 : data[pos + 1];
        if (data.size() - pos < 5 + count) {
            result.error = "truncated block at offset " + std::to_string(pos);
            return result;
        }
        block b;
        b.address = static_cast<std::uint16_t>(data[pos + 2] | (data[pos + 3] << 8));
        unsigned sum = data[pos + 2] + data[pos + 3];
        b.data.assign(data.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                      data.begin() + static_cast<std::ptrdiff_t>(pos + 4 + count));
        for (const auto v : b.data) {
            sum += v;
        }
        if ((sum & 0xFF) != data[pos + 4 + count]) {
            result.error = "bad block checksum at offset " + std::to_string(pos);
            return result;
        }
        result.blocks.push_back(std::move(b));
        // Uses count because b has been moved from by now. A full block advances by 5 + 256 = 261
        // bytes.
        pos += 5 + count;
    }
    return result;
}

} // namespace

bytes build_blocks(const std::vector<block>& blocks)
{
    bytes out;
    for (const auto& b : blocks) {
        append_block(out, b);
    }
    return out;
}

bytes build_image(const std::vector<block>& blocks)
{
    bytes out = {0x55, 'M', '1', 'L', '2', 'R', 'M'};
    const bytes body = build_blocks(blocks);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {0x78, 0x00, 0x00});
    return out;
}

std::vector<block> filler_blocks()
{
    std::vector<block> blocks;
    for (unsigned i = 0; i < 8; ++i) {
        // The addresses run from 0x3000 to 0x3700 in steps of 0x100, and each block has the
        // largest size the count byte can express.
        blocks.push_back({static_cast<std::uint16_t>(0x3000 + 256 * i), bytes(256, 0xFF)});
    }
    return blocks;
}

std::vector<block> with_filler(std::vector<block> blocks)
{
    for (auto& b : filler_blocks()) {
        blocks.push_back(std::move(b));
    }
    return blocks;
}

parsed_image parse_blocks(const bytes& data)
{
    std::size_t pos = 0;
    // Without an end record to look for, a 0x78 at a block start is reported as a missing marker.
    return read_blocks(data, pos, false);
}

parsed_image parse_image(const bytes& image)
{
    static const bytes name = {0x55, 'M', '1', 'L', '2', 'R', 'M'};
    if (image.size() < name.size() || !std::equal(name.begin(), name.end(), image.begin())) {
        return {{}, "no name record"};
    }
    std::size_t pos = name.size();
    parsed_image result = read_blocks(image, pos, true);
    if (!result.error.empty()) {
        return result;
    }
    // The size test comes first so the three reads stay in bounds. It also rejects an image cut
    // off after its last block, with 0 bytes left, and one with extra bytes behind the end record.
    if (image.size() - pos != 3 || image[pos] != 0x78 || image[pos + 1] != 0 || image[pos + 2] != 0) {
        result.error = "no end record 78 00 00 closing the file at offset " + std::to_string(pos);
    }
    return result;
}

std::array<std::uint8_t, 0x10000> load(const std::vector<block>& blocks, std::uint8_t fill)
{
    std::array<std::uint8_t, 0x10000> memory;
    memory.fill(fill);
    for (const auto& b : blocks) {
        std::uint16_t address = b.address;
        for (const auto v : b.data) {
            // The 16-bit address wraps from 0xFFFF to 0, so the index stays inside the array.
            memory[address++] = v;
        }
    }
    return memory;
}

bytes from_hex(const std::string& text)
{
    bytes out;
    std::string digits;
    for (const char c : text) {
        // The cast matters because isxdigit is undefined for negative char values. Separators are
        // dropped before pairing, so "1 23 4" reads as 12 34.
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        } else if (c != ' ' && c != '\n') {
            throw std::invalid_argument("not a hex dump: " + text);
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

bytes from_string(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace romblk_test
