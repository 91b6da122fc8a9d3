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

// What both programs' messages hand the formats: a string_view's length as
// %.*s takes it, a count's plural ending, and a count as %llu takes it.
namespace words {

inline int length(std::string_view text)
{
    return static_cast<int>(text.size());
}

inline const char* plural(std::uint64_t n)
{
    return n == 1 ? "" : "s";
}

inline unsigned long long wide(std::uint64_t n)
{
    return n;
}

} // namespace words

// One line of a fixed layout, as printf would make it of %Nllu, %-Ns,
// %0NX and plain text, without parsing a format: for the lines that a
// report writes by the million. A line past its room is cut.
class fixed_line {
public:
    // Text as it is (%s).
    fixed_line& text(std::string_view piece)
    {
        const std::size_t taken = piece.size() < line_.size() - size_ ? piece.size() : line_.size() - size_;
        std::char_traits<char>::copy(line_.data() + size_, piece.data(), taken);
        size_ += taken;
        return *this;
    }
    // A number in decimal, right-aligned in width (%*llu).
    fixed_line& number(std::uint64_t value, std::size_t width = 0)
    {
        std::array<char, 20> digits;
        std::size_t size = 0;
        do {
            digits[digits.size() - ++size] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        return pad(width > size ? width - size : 0).text({digits.data() + digits.size() - size, size});
    }
    // A number in upper-case hexadecimal, zero-padded to digits (%0*X).
    fixed_line& hex(std::uint64_t value, std::size_t digits)
    {
        constexpr std::string_view upper = "0123456789ABCDEF";
        std::array<char, 16> made;
        std::size_t size = 0;
        do {
            made[made.size() - ++size] = upper[value & 0xFU];
            value >>= 4U;
        } while (value != 0);
        while (size < digits && size < made.size()) {
            made[made.size() - ++size] = '0';
        }
        return text({made.data() + made.size() - size, size});
    }
    // Text left-aligned in width (%-*s).
    fixed_line& left(std::string_view piece, std::size_t width)
    {
        return text(piece).pad(width > piece.size() ? width - piece.size() : 0);
    }
    void put(byte_sink& out) const { out.write(reinterpret_cast<const std::uint8_t*>(line_.data()), size_); }
    [[nodiscard]] std::string_view view() const { return {line_.data(), size_}; }

private:
    fixed_line& pad(std::size_t count)
    {
        const std::size_t taken = count < line_.size() - size_ ? count : line_.size() - size_;
        std::char_traits<char>::assign(line_.data() + size_, taken, ' ');
        size_ += taken;
        return *this;
    }

    // Only the first size_ characters are ever read.
    std::array<char, 256> line_;
    std::size_t size_ = 0;
};

} // namespace romblk
