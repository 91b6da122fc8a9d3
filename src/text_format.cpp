// SPDX-License-Identifier: MIT
#include "text_format.h"

#include <algorithm>
#include <array>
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
    // The first vsnprintf uses up args, so the copy for a second pass has to be taken before it.
    va_copy(again, args);
    const int size = std::vsnprintf(line.data(), line.size(), format, args);
    std::string_view text;
    // The size leaves out the closing NUL: 255 characters still fit the 256-byte buffer, 256 go to
    // spill.
    if (size >= 0 && static_cast<std::size_t>(size) < line.size()) {
        text = {line.data(), static_cast<std::size_t>(size)};
    } else if (size >= 0) {
        // The extra character is room for the NUL that vsnprintf writes; pop_back takes it off
        // again.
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
    // The view points into line or spill, so it must be copied before both go out of scope.
    const std::string_view text = format_into(format, args, line, spill);
    va_end(args);
    return std::string(text);
}

void put_text(byte_sink& out, std::string_view text)
{
    out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

line_batch::line_batch(byte_sink& out) : out_(out), own_(own_size) {}

void line_batch::text(std::string_view text)
{
    // Text longer than the room left is split, and each turn asks for room again.
    while (!text.empty()) {
        const std::span<char> line = room();
        const std::size_t part = std::min(text.size(), line.size());
        std::char_traits<char>::copy(line.data(), text.data(), part);
        took(part);
        text.remove_prefix(part);
    }
}

void line_batch::flush()
{
    const auto made = static_cast<std::size_t>(at_ - begin_);
    if (in_sink_) {
        // Room lent by the sink is handed back even when nothing was made in it.
        out_.done(made);
    } else if (made > 0) {
        out_.write(reinterpret_cast<const std::uint8_t*>(begin_), made);
    }
    // With the pointers equal again, a second flush writes nothing.
    begin_ = at_ = end_ = nullptr;
    in_sink_ = false;
}

void line_batch::refill()
{
    // What was made must go out first, since own_ may be used again from its start.
    flush();
    const std::span<std::uint8_t> offered = out_.room(own_size);
    // An offer too short for the longest fixed line is passed over for own_.
    in_sink_ = offered.size() >= longest_fixed_line;
    const std::span<char> chosen =
        in_sink_ ? std::span<char>(reinterpret_cast<char*>(offered.data()), offered.size()) : std::span<char>(own_);
    begin_ = at_ = chosen.data();
    end_ = chosen.data() + chosen.size();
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

} // namespace romblk
