// SPDX-License-Identifier: MIT
// The words a conversion earns once its pass is over, as romblk says them:
// a file that is no text, the input's bytes the filler covers, and a file
// that gave no record. Free of I/O: the program and the web page give it
// their own sinks.
#pragma once

#include "byte_io.h"
#include "convert.h"

#include <string_view>

namespace romblk {

// Each message to out, a write each, in romblk's order.
void say_what_the_input_was(const conversion& done, std::string_view input_name, byte_sink& out);

} // namespace romblk
