// SPDX-License-Identifier: MIT
// printf-style formatting with its arguments checked by the compiler: every
// message and report line of both programs is made through it.
#pragma once

#include "byte_io.h"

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

} // namespace romblk
