// SPDX-License-Identifier: MIT
#include "text_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace romblk {

namespace {

// Most lines fit on the stack: a block list or a load map is a line a block.
using line_buffer = std::array<char, 256>;

// Formats into line where the text fits, else into spill; the text made,
// empty on an error.
ROMBLK_PRINTF(1, 0)
std::string_view format_into(const char* format, std::va_list args, line_buffer& line, std::string& spill)
{
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(line.data(), line.size(), format, args);
    std::string_view text;
    if (size >= 0 && static_cast<std::size_t>(size) < line.size()) {
        text = {line.data(), static_cast<std::size_t>(size)};
    } else if (size >= 0) {
        spill.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(spill.data(), spill.size(), format, again);
        spill.pop_back();
        text = spill;
    }
    va_end(again);
    return text;
}

} // namespace

std::string formatted(const char* format, ...)
{
    line_buffer line;
    std::string spill;
    std::va_list args;
    va_start(args, format);
    const std::string_view text = format_into(format, args, line, spill);
    va_end(args);
    return std::string(text);
}

void put_text(byte_sink& out, std::string_view text)
{
    out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void put_formatted(byte_sink& out, const char* format, ...)
{
    line_buffer line;
    std::string spill;
    std::va_list args;
    va_start(args, format);
    const std::string_view text = format_into(format, args, line, spill);
    va_end(args);
    put_text(out, text);
}

fixed_line& fixed_line::text(std::string_view piece)
{
    const std::size_t room = line_.size() - size_;
    const std::size_t taken = piece.size() < room ? piece.size() : room;
    std::copy_n(piece.data(), taken, line_.data() + size_);
    size_ += taken;
    return *this;
}

fixed_line& fixed_line::pad(std::size_t count)
{
    while (count-- > 0 && size_ < line_.size()) {
        line_[size_++] = ' ';
    }
    return *this;
}

fixed_line& fixed_line::number(std::uint64_t value, std::size_t width)
{
    std::array<char, 20> digits{};
    const auto made = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const auto size = static_cast<std::size_t>(made.ptr - digits.data());
    return pad(width > size ? width - size : 0).text({digits.data(), size});
}

fixed_line& fixed_line::hex(std::uint64_t value, std::size_t digits)
{
    static constexpr char upper[] = "0123456789ABCDEF";
    std::array<char, 16> made{};
    std::size_t size = 0;
    do {
        made[made.size() - ++size] = upper[value & 0xFU];
        value >>= 4U;
    } while (value != 0 && size < made.size());
    while (size < digits && size < made.size()) {
        made[made.size() - ++size] = '0';
    }
    return text({made.data() + made.size() - size, size});
}

fixed_line& fixed_line::left(std::string_view piece, std::size_t width)
{
    return text(piece).pad(width > piece.size() ? width - piece.size() : 0);
}

void fixed_line::put(byte_sink& out) const
{
    out.write(reinterpret_cast<const std::uint8_t*>(line_.data()), size_);
}

} // namespace romblk
