// SPDX-License-Identifier: MIT
// Every word romblk says, and its exit statuses: the one place for both.
// The HEX reading rules' warnings are theirs, in hex_input.
#pragma once

#include "text_format.h"

#include <string>
#include <string_view>

namespace romblk {

inline constexpr int status_done = 0;
inline constexpr int status_failed = 1;

inline constexpr char usage_text[] = "usage: romblk lvl2rom.hex\nCreates m1l2rom.3bn.\n";
// The input's name exactly as given.
inline std::string cannot_read(std::string_view name)
{
    return formatted("romblk: can't open %.*s for reading.\n", words::length(name), name.data());
}
inline std::string same_file(std::string_view name)
{
    return formatted("romblk: %.*s and m1l2rom.3bn are the same file.\n", words::length(name), name.data());
}
inline std::string read_error(std::string_view name)
{
    return formatted("romblk: read error on %.*s\n", words::length(name), name.data());
}
// A NUL byte: a binary given for the HEX, records or not.
inline std::string not_text(std::string_view name, std::uint64_t offset)
{
    return formatted("warning: %.*s is not text (a NUL byte at offset %llu)\n", words::length(name), name.data(),
                     words::wide(offset));
}
// What a file without a record showed it is instead, if anything.
enum class no_record_hint { none, empty, not_text, s_records };
inline std::string no_record(std::string_view name, no_record_hint hint)
{
    const char* const shown = hint == no_record_hint::empty       ? " (it is empty)"
                              : hint == no_record_hint::not_text  ? " (it is not text)"
                              : hint == no_record_hint::s_records ? " (it holds Motorola S-records)"
                                                                  : "";
    return formatted("warning: no record in %.*s%s; the image holds the ROM filler alone\n", words::length(name),
                     name.data(), shown);
}
inline std::string filler_covers(unsigned first, unsigned last)
{
    return formatted("warning: the ROM filler covers 0x%04X-0x%04X of the input\n", first, last);
}
inline constexpr char cannot_write[] = "romblk: can't open m1l2rom.3bn for writing.\n";
inline constexpr char waiting_for_lock[] = "romblk: waiting for another program to finish with m1l2rom.3bn\n";
inline constexpr char write_error[] = "romblk: write error on m1l2rom.3bn\n";
inline constexpr char same_stream_output[] = "romblk: standard output and m1l2rom.3bn are the same file.\n";
inline constexpr char out_of_memory[] = "romblk: out of memory.\n";

} // namespace romblk
