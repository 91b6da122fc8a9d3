// SPDX-License-Identifier: MIT
#include "text_source.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace romblk {

namespace {

// What a UTF-16 unit of 0x80 or more stands for: a byte the reading rules
// take for neither a digit, white space nor a colon.
constexpr std::uint8_t not_ascii = '?';

struct mark {
    text_encoding encoding;
    std::size_t size;
    std::array<std::uint8_t, 3> bytes;
};
constexpr std::array<mark, 3> marks = {{
    {text_encoding::utf8_mark, 3, {0xEF, 0xBB, 0xBF}},
    {text_encoding::utf16_little, 2, {0xFF, 0xFE, 0}},
    {text_encoding::utf16_big, 2, {0xFE, 0xFF, 0}},
}};
// What UTF-16 without a mark is told by: its first two characters.
constexpr std::size_t unmarked_utf16_sign = 4;
constexpr unsigned line_feed = 0x0A;
constexpr unsigned byte_order_mark = 0xFEFF;

// A character that HEX text starts with: white space or printable ASCII.
bool is_text_character(std::uint8_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c <= '~');
}

// The UTF-16 order that the first four bytes show without a mark: two
// characters, each with 0x00 after it (little-endian) or before it
// (big-endian); plain text where they show neither.
text_encoding unmarked_encoding(const std::uint8_t* data, std::size_t size)
{
    if (size < unmarked_utf16_sign) {
        return text_encoding::plain;
    }
    if (data[1] == 0 && data[3] == 0 && is_text_character(data[0]) && is_text_character(data[2])) {
        return text_encoding::utf16_little;
    }
    if (data[0] == 0 && data[2] == 0 && is_text_character(data[1]) && is_text_character(data[3])) {
        return text_encoding::utf16_big;
    }
    return text_encoding::plain;
}

} // namespace

std::size_t text_source::read_raw(std::uint8_t* data, std::size_t size)
{
    if (raw_ended_ || size == 0) {
        return 0;
    }
    const std::size_t got = raw_.read(data, size);
    raw_ended_ = got == 0;
    return got;
}

std::size_t text_source::read_start(std::uint8_t* data, std::size_t size)
{
    started_ = true;
    std::size_t got = read_raw(data, size);
    // A pipe may hand the first bytes over one at a time: enough for a
    // mark, or for the two characters of UTF-16 without one.
    while (got > 0 && got < unmarked_utf16_sign) {
        const std::size_t more = read_raw(data + got, size - got);
        if (more == 0) {
            break;
        }
        got += more;
    }
    const auto found = std::find_if(marks.begin(), marks.end(), [&](const mark& m) {
        return got >= m.size &&
               std::equal(m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(m.size), data);
    });
    if (found == marks.end()) {
        encoding_ = unmarked_encoding(data, got);
        return is_utf16() ? units_to_text(data, got) : got;
    }
    encoding_ = found->encoding;
    mark_size_ = found->size;
    got -= found->size;
    std::memmove(data, data + found->size, got);
    if (encoding_ != text_encoding::utf8_mark) {
        got = units_to_text(data, got);
    }
    // The caller takes 0 for the end: a file that was its mark alone reads on.
    return got > 0 ? got : read(data, size);
}

std::size_t text_source::units_to_text(std::uint8_t* data, std::size_t raw_size)
{
    const bool little = encoding_ == text_encoding::utf16_little;
    const std::size_t units = raw_size / 2;
    // Each unit becomes at most one byte at or before its own place, so the
    // text can be made over the raw bytes from the front.
    std::size_t text = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned first = data[2 * i];
        const unsigned second = data[2 * i + 1];
        const unsigned value = little ? first | (second << 8U) : (first << 8U) | second;
        if (value == 0 && !first_nul_unit_) {
            first_nul_unit_ = mark_size_ + 2 * (units_ + i);
        }
        const bool skipped = value == byte_order_mark && at_line_start_;
        at_line_start_ = value == line_feed;
        if (!skipped) {
            data[text++] = value < 0x80 ? static_cast<std::uint8_t>(value) : not_ascii;
        }
    }
    units_ += units;
    has_odd_byte_ = raw_size % 2 != 0;
    if (has_odd_byte_) {
        odd_byte_ = data[raw_size - 1];
    }
    return text;
}

std::size_t text_source::read_units(std::uint8_t* data, std::size_t size)
{
    for (;;) {
        std::size_t held = 0;
        if (has_odd_byte_) {
            data[held++] = odd_byte_;
        }
        const std::size_t got = read_raw(data + held, size - held);
        if (got == 0) {
            // A last odd byte is no character.
            return 0;
        }
        if (const std::size_t text = units_to_text(data, held + got); text > 0) {
            return text;
        }
    }
}

std::size_t text_source::read(std::uint8_t* data, std::size_t size)
{
    if (!started_) {
        return read_start(data, size);
    }
    if (encoding_ == text_encoding::utf16_little || encoding_ == text_encoding::utf16_big) {
        return read_units(data, size);
    }
    return read_raw(data, size);
}

} // namespace romblk
