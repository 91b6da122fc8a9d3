// SPDX-License-Identifier: MIT
#include "reference_pass.h"

#include "warnings.h"

namespace romblk_test {

namespace {

// Models the reading of a hex file with no fast path. reference_pass first lets text_of reduce the
// input to one-byte text, then cuts that text into pieces at a newline or at 1023 characters and
// hands each to examine. There a piece that starts with a colon is decoded through byte_at and
// digit, and its run and warnings are appended to the one shared result. The record number is
// passed by reference from piece to piece, so the order of the pieces decides which number a
// warning carries.
unsigned digit(const std::string& line, std::size_t at)
{
    // Positions past the end read as 0, so a line cut short still decodes: ":01" gives count 1,
    // address 0, type 0 and one data byte of 0, plus a checksum warning because the sum is 1.
    if (at >= line.size()) {
        return 0;
    }
    const char c = line[at];
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return 0;
}

unsigned byte_at(const std::string& line, std::size_t at)
{
    return digit(line, at) * 16 + digit(line, at + 1);
}

bool is_white(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void examine(const std::string& piece, unsigned long long& record, reference_result& out)
{
    std::size_t at = 0;
    while (at < piece.size() && is_white(piece[at])) {
        ++at;
    }
    // A piece without a leading colon returns before the record number advances, so blank lines
    // and comments are not counted.
    if (at == piece.size() || piece[at] != ':') {
        return;
    }
    const std::string digits = piece.substr(at + 1);
    const unsigned count = byte_at(digits, 0);
    const unsigned address = byte_at(digits, 2) * 256 + byte_at(digits, 4);
    const unsigned type = byte_at(digits, 6);
    // The checksum follows the data: with count 4 its pair is at 8 + 2 * 4 = 16.
    unsigned sum = count + byte_at(digits, 2) + byte_at(digits, 4) + type + byte_at(digits, 8 + 2 * count);
    bytes data;
    bool any_set = false;
    for (unsigned i = 0; i < count; ++i) {
        data.push_back(static_cast<std::uint8_t>(byte_at(digits, 8 + 2 * i)));
        sum += data.back();
        any_set = any_set || data.back() != 0;
    }
    if (sum % 256 != 0) {
        out.warnings += checksum_warning(record);
    }
    // Type 01 and types above 05 place their bytes just as type 00 does, and a wrong sum does not
    // hold the run back. Types 03 and 05 leave no trace but the record number.
    if (type < 2 || type > 5) {
        out.runs.push_back({static_cast<std::uint16_t>(address), data});
    } else if ((type == 2 || type == 4) && any_set) {
        out.warnings += address_warning(record);
    }
    ++record;
}

bool textual(std::uint8_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E);
}

// The one-byte text a file holds: after a UTF-8 mark, the rest; after a
// UTF-16 mark, or without one where the first two characters each stand
// beside a 0x00, a byte a unit, '?' for a unit past ASCII, and no U+FEFF
// at a line's start.
bytes text_of(const bytes& input)
{
    if (input.size() >= 3 && input[0] == 0xEF && input[1] == 0xBB && input[2] == 0xBF) {
        return {input.begin() + 3, input.end()};
    }
    bool little = input.size() >= 2 && input[0] == 0xFF && input[1] == 0xFE;
    bool big = input.size() >= 2 && input[0] == 0xFE && input[1] == 0xFF;
    std::size_t start = 2;
    // Without a mark, 3A 00 30 00 is taken as little-endian. Both orders cannot hold at once,
    // since a textual byte is never 0.
    if (!little && !big && input.size() >= 4) {
        little = input[1] == 0 && input[3] == 0 && textual(input[0]) && textual(input[2]);
        big = input[0] == 0 && input[2] == 0 && textual(input[1]) && textual(input[3]);
        start = 0;
    }
    if (!little && !big) {
        return input;
    }
    bytes text;
    bool line_start = true;
    // An odd byte at the end forms no unit and is dropped.
    for (std::size_t at = start; at + 1 < input.size(); at += 2) {
        const unsigned unit = little ? input[at] + 256U * input[at + 1] : 256U * input[at] + input[at + 1];
        if (!(unit == 0xFEFF && line_start)) {
            text.push_back(unit < 0x80 ? static_cast<std::uint8_t>(unit) : std::uint8_t{'?'});
        }
        line_start = unit == '\n';
    }
    return text;
}

} // namespace

reference_result reference_pass(const bytes& input)
{
    reference_result out;
    unsigned long long record = 1;
    std::string piece;
    bool line_start = true;
    // A piece that starts a line loses a UTF-8 mark at its start.
    const auto examine_piece = [&] {
        if (line_start && piece.starts_with("\xEF\xBB\xBF")) {
            piece.erase(0, 3);
        }
        line_start = piece.ends_with('\n');
        examine(piece, record, out);
        piece.clear();
    };
    const bytes text = text_of(input);
    for (const std::uint8_t b : text) {
        if (b == 0x1A) {
            break;
        }
        // Carriage returns are dropped before the length test, so they do not count towards the
        // 1023.
        if (b == '\r') {
            continue;
        }
        piece += static_cast<char>(b);
        if (b == '\n' || piece.size() == 1023) {
            examine_piece();
        }
    }
    // Text that ends without a newline, or at a 0x1A, still has its last piece examined.
    if (!piece.empty()) {
        examine_piece();
    }
    return out;
}

} // namespace romblk_test
