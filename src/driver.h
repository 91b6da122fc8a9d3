// SPDX-License-Identifier: MIT
// The conversion run: command line, the two files, the fixed order of the
// run, messages and exit status.
#pragma once

#include "byte_io.h"
#include "driver_host.h"

#include <span>

namespace romblk {

// How the input ended.
enum class input_end { complete, read_error };

// The conversion in its fixed order: name record, input pass, ROM filler,
// last block, end record. A read error ends the pass as the end of the
// input does, the pending piece of line dropped.
input_end convert(byte_source& hex, byte_sink& image, byte_sink& warnings);

// The whole program on the arguments after its name; gives the exit status.
int run(std::span<const host::argument> args);

} // namespace romblk
