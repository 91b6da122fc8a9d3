// SPDX-License-Identifier: MIT
#include "text_format.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace romblk {

namespace {

ROMBLK_PRINTF(1, 0) std::string formatted_list(const char* format, std::va_list args)
{
    // Most lines fit on the stack; a longer one is formatted again in place.
    std::array<char, 256> line;
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(line.data(), line.size(), format, args);
    std::string text;
    if (size < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<std::size_t>(size) < line.size()) {
        text.assign(line.data(), static_cast<std::size_t>(size));
    } else {
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    }
    va_end(again);
    return text;
}

} // namespace

std::string formatted(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = formatted_list(format, args);
    va_end(args);
    return text;
}

void put_text(byte_sink& out, std::string_view text)
{
    out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void put_formatted(byte_sink& out, const char* format, ...)
{
    // A block list or load map is a line a block: no string for the short ones.
    std::array<char, 256> line;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    if (size >= 0 && static_cast<std::size_t>(size) < line.size()) {
        out.write(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::size_t>(size));
    } else if (size >= 0) {
        put_text(out, formatted_list(format, again));
    }
    va_end(again);
}

} // namespace romblk
