// SPDX-License-Identifier: MIT
// romblk-dump's command line: its options, opening and closing every file,
// messages and exit status.
#pragma once

#include "host.h"

#include <span>

namespace romblk::dump {

// The whole program on the arguments after its name; gives the exit status.
int run(std::span<const host::argument> args);

} // namespace romblk::dump
