// SPDX-License-Identifier: MIT
// printf-style formatting with its arguments checked by the compiler, which
// every message and report line of both programs is made through; and, for
// the report lines that come by the million, a fixed layout built piece by
// piece, each piece of a width its call says.
#pragma once

#include "byte_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__MINGW32__)
#define ROMBLK_PRINTF(format_index, first_argument) [[gnu::format(gnu_printf, format_index, first_argument)]]
#elif defined(__GNUC__)
#define ROMBLK_PRINTF(format_index, first_argument) [[gnu::format(printf, format_index, first_argument)]]
#else
#define ROMBLK_PRINTF(format_index, first_argument)
#endif

namespace romblk {

// The text that format and its arguments make.
ROMBLK_PRINTF(1, 2) std::string formatted(const char* format, ...);

// Writes text to out as it is.
void put_text(byte_sink& out, std::string_view text);

// Writes the text that format and its arguments make to out.
ROMBLK_PRINTF(2, 3) void put_formatted(byte_sink& out, const char* format, ...);

// One line of a fixed layout, as printf would make it of %Nllu, %-Ns,
// %0NX and plain text, without parsing a format: for the lines that a
// report writes by the million. A line past its room is cut.
class fixed_line {
public:
    // Text as it is (%s).
    fixed_line& text(std::string_view piece);
    // A number in decimal, right-aligned in width (%*llu).
    fixed_line& number(std::uint64_t value, std::size_t width = 0);
    // A number in upper-case hexadecimal, zero-padded to digits (%0*X).
    fixed_line& hex(std::uint64_t value, std::size_t digits);
    // Text left-aligned in width (%-*s).
    fixed_line& left(std::string_view piece, std::size_t width);
    void put(byte_sink& out) const;
    [[nodiscard]] std::string_view view() const { return {line_.data(), size_}; }

private:
    fixed_line& pad(std::size_t count);

    std::array<char, 256> line_{};
    std::size_t size_ = 0;
};

} // namespace romblk
