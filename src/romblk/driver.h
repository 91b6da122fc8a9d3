// SPDX-License-Identifier: MIT
// romblk's command line: the argument, the two files, messages and exit status.
#pragma once

#include "host.h"

#include <span>

namespace romblk {

// The whole program on the arguments after its name; gives the exit status.
int run(std::span<const host::argument> args);

} // namespace romblk
