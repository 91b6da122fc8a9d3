// SPDX-License-Identifier: MIT
// printf-style formatting with its arguments checked by the compiler, which
// every message and report line of both programs is made through; and, for
// the report lines that come by the million, a fixed layout built piece by
// piece, each piece of a width its call says.
#pragma once

#include "byte_io.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The longest line a fixed layout makes: each of its numbers takes at most
// 20 characters, and no layout has more than a few.
inline constexpr std::size_t longest_fixed_line = 256;

// One line of a fixed layout, as printf would make it of %Nllu, %-Ns,
// %0NX and plain text, without parsing a format: for the lines that a
// report writes by the million. Made in a room of its own, or in place in
// the room a line_batch gives. A line past its room is cut.
class fixed_line {
public:
    fixed_line()
    {
        begin_ = at_ = own_.data();
        end_ = own_.data() + own_.size();
    }
    explicit fixed_line(std::span<char> room) : begin_(room.data()), at_(room.data()), end_(room.data() + room.size())
    {
    }
    fixed_line(const fixed_line&) = delete;
    fixed_line& operator=(const fixed_line&) = delete;

    // Text as it is (%s). A literal's characters go as one piece of a size
    // known when compiling, which costs a store or two, not a copy.
    template <std::size_t size> fixed_line& text(const char (&literal)[size])
    {
        if (left_over() < size - 1) {
            return text(std::string_view(literal, size - 1));
        }
        std::memcpy(at_, literal, size - 1);
        at_ += size - 1;
        return *this;
    }
    fixed_line& text(std::string_view piece)
    {
        const std::size_t taken = std::min(piece.size(), left_over());
        std::char_traits<char>::copy(at_, piece.data(), taken);
        at_ += taken;
        return *this;
    }
    // A number in decimal, right-aligned in width (%*llu).
    fixed_line& number(std::uint64_t value, std::size_t width = 0)
    {
        const std::size_t size = decimal_digits(value);
        if (width <= blank_run && left_over() >= blank_run) {
            // Blanks over all the width it can take, then the digits over them.
            std::memset(at_, ' ', blank_run);
            at_ += std::max(size, width);
            put_decimal(at_, value);
            return *this;
        }
        pad(width > size ? width - size : 0);
        if (size > left_over()) {
            std::array<char, 20> digits;
            put_decimal(digits.data() + size, value);
            return text(std::string_view(digits.data(), size));
        }
        at_ += size;
        put_decimal(at_, value);
        return *this;
    }
    // A number in upper-case hexadecimal, zero-padded to digits (%0*X).
    fixed_line& hex(std::uint64_t value, std::size_t digits)
    {
        std::array<char, 16> made;
        std::size_t size = 0;
        do {
            made[made.size() - ++size] = hex_digits[value & 0xFU];
            value >>= 4U;
        } while (value != 0);
        while (size < digits && size < made.size()) {
            made[made.size() - ++size] = '0';
        }
        return text({made.data() + made.size() - size, size});
    }
    // An address as four upper-case hexadecimal digits (%04X of 0-0xFFFF).
    fixed_line& address(std::uint16_t value)
    {
        if (left_over() < 4) {
            return hex(value, 4);
        }
        std::char_traits<char>::copy(at_, hex_pairs.data() + 2 * (value >> 8U), 2);
        std::char_traits<char>::copy(at_ + 2, hex_pairs.data() + 2 * (value & 0xFFU), 2);
        at_ += 4;
        return *this;
    }
    // Text left-aligned in width (%-*s).
    template <std::size_t size> fixed_line& left(const char (&literal)[size], std::size_t width)
    {
        if (size - 1 > blank_run || width > blank_run || left_over() < blank_run) {
            return left(std::string_view(literal, size - 1), width);
        }
        std::memset(at_, ' ', blank_run);
        std::memcpy(at_, literal, size - 1);
        at_ += std::max(size - 1, width);
        return *this;
    }
    fixed_line& left(std::string_view piece, std::size_t width)
    {
        return text(piece).pad(width > piece.size() ? width - piece.size() : 0);
    }
    void put(byte_sink& out) const { out.write(reinterpret_cast<const std::uint8_t*>(begin_), size()); }
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(at_ - begin_); }
    [[nodiscard]] std::string_view view() const { return {begin_, size()}; }

    static constexpr std::string_view hex_digits = "0123456789ABCDEF";
    // Each byte's two upper-case hexadecimal digits, 00 to FF.
    static constexpr std::array<char, 512> hex_pairs = [] {
        std::array<char, 512> pairs{};
        for (std::size_t i = 0; i < 256; ++i) {
            pairs[2 * i] = hex_digits[i >> 4U];
            pairs[2 * i + 1] = hex_digits[i & 0xFU];
        }
        return pairs;
    }();

    // The digits of value, ending just before end, two at a time.
    static void put_decimal(char* end, std::uint64_t value)
    {
        static constexpr std::array<char, 200> pairs = [] {
            std::array<char, 200> made{};
            for (std::size_t i = 0; i < 100; ++i) {
                made[2 * i] = static_cast<char>('0' + i / 10);
                made[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return made;
        }();
        for (; value >= 100; value /= 100) {
            end -= 2;
            std::char_traits<char>::copy(end, pairs.data() + 2 * (value % 100), 2);
        }
        if (value >= 10) {
            std::char_traits<char>::copy(end - 2, pairs.data() + 2 * value, 2);
        } else {
            end[-1] = static_cast<char>('0' + value);
        }
    }

private:
    // The blanks laid at once under a number or a left-aligned text: more
    // than the 20 digits of the largest number.
    static constexpr std::size_t blank_run = 24;

    [[nodiscard]] std::size_t left_over() const { return static_cast<std::size_t>(end_ - at_); }

    fixed_line& pad(std::size_t count)
    {
        const std::size_t taken = std::min(count, left_over());
        std::char_traits<char>::assign(at_, taken, ' ');
        at_ += taken;
        return *this;
    }

    static std::size_t decimal_digits(std::uint64_t value)
    {
        std::size_t size = 1;
        for (; value >= 100; value /= 100) {
            size += 2;
        }
        return value >= 10 ? size + 1 : size;
    }

    // Only the characters from begin_ to at_ are ever read.
    std::array<char, longest_fixed_line> own_;
    char* begin_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// A line whose fields each have a place of their own: its layout is laid
// down whole, then each field written over its place, for the lines that
// come by the million when their values fit their places. A number's
// place is blanks it is right-aligned in; an address's, four digits.
class laid_line {
public:
    template <std::size_t size>
    laid_line(std::span<char> room, const char (&layout)[size]) : at_(room.data()), size_(size - 1)
    {
        static_assert(size - 1 <= longest_fixed_line);
        std::memcpy(at_, layout, size - 1);
    }

    // Four upper-case hexadecimal digits at place (%04X of 0-0xFFFF).
    void address(std::size_t place, std::uint16_t value)
    {
        std::memcpy(at_ + place, fixed_line::hex_pairs.data() + 2 * (value >> 8U), 2);
        std::memcpy(at_ + place + 2, fixed_line::hex_pairs.data() + 2 * (value & 0xFFU), 2);
    }
    // Two at place (%02X).
    void byte(std::size_t place, std::uint8_t value)
    {
        std::memcpy(at_ + place, fixed_line::hex_pairs.data() + 2 * value, 2);
    }
    // A number in decimal ending just before end, over the blanks there.
    void number(std::size_t end, std::uint64_t value) { fixed_line::put_decimal(at_ + end, value); }
    // Text over what the layout has at place.
    template <std::size_t size> void text(std::size_t place, const char (&literal)[size])
    {
        std::memcpy(at_ + place, literal, size - 1);
    }
    // Text after the line so far, which it lengthens.
    template <std::size_t size> void append(const char (&literal)[size])
    {
        std::memcpy(at_ + size_, literal, size - 1);
        size_ += size - 1;
    }
    // Where the line ends, from the layout's end or short of it.
    void end_at(std::size_t size) { size_ = size; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    char* at_;
    std::size_t size_;
};

// Lines made in place and handed on a batch at a time: into the sink's own
// buffer where it offers room, else through a buffer of the batch's own.
// Nothing reaches the sink until the batch is full or flush() is called,
// and nothing else may write to the sink meanwhile.
class line_batch {
public:
    explicit line_batch(byte_sink& out);
    line_batch(const line_batch&) = delete;
    line_batch& operator=(const line_batch&) = delete;

    // Room for a line of at most longest_fixed_line characters; took()
    // then says how many of them the line used.
    std::span<char> room()
    {
        if (static_cast<std::size_t>(end_ - at_) < longest_fixed_line) {
            refill();
        }
        return {at_, longest_fixed_line};
    }
    void took(std::size_t size) { at_ += size; }
    // Text as it is, in as many rooms as it needs.
    void text(std::string_view text);
    // Hands every line made so far to the sink.
    void flush();

private:
    void refill();

    static constexpr std::size_t own_size = std::size_t{1} << 14U;

    byte_sink& out_;
    // On the heap, as a program may run on a small stack.
    std::vector<char> own_;
    char* begin_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
    // Whether the room is the sink's own.
    bool in_sink_ = false;
};

} // namespace romblk
