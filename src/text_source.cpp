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
constexpr std::size_t longest_mark = 3;

// Whether the size bytes at data could still be the start of a mark.
bool could_be_a_mark(const std::uint8_t* data, std::size_t size)
{
    return std::ranges::any_of(
        marks, [&](const mark& m) { return size < m.size && std::equal(data, data + size, m.bytes.begin()); });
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
    // A pipe may hand the first bytes over one at a time.
    while (got > 0 && got < longest_mark && could_be_a_mark(data, got)) {
        const std::size_t more = read_raw(data + got, size - got);
        if (more == 0) {
            break;
        }
        got += more;
    }
    const auto found = std::ranges::find_if(marks, [&](const mark& m) {
        return got >= m.size &&
               std::equal(m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(m.size), data);
    });
    if (found == marks.end()) {
        return got;
    }
    encoding_ = found->encoding;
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
    // Each unit becomes one byte at or before its own place, so the text
    // can be made over the raw bytes from the front.
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned first = data[2 * i];
        const unsigned second = data[2 * i + 1];
        const unsigned value = little ? first | (second << 8U) : (first << 8U) | second;
        data[i] = value < 0x80 ? static_cast<std::uint8_t>(value) : not_ascii;
    }
    has_odd_byte_ = raw_size % 2 != 0;
    if (has_odd_byte_) {
        odd_byte_ = data[raw_size - 1];
    }
    return units;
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
