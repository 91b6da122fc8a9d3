// SPDX-License-Identifier: MIT
// romblk-dump as the host's entry point runs it.
#include "dump.h"
#include "messages.h"

int romblk::host::program(std::span<const argument> args)
{
    return romblk::dump::run(args);
}

const int romblk::host::unready_status = romblk::dump::status_trouble;
