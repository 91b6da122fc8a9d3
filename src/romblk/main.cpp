// SPDX-License-Identifier: MIT
// romblk as the host's entry point runs it.
#include "driver.h"
#include "messages.h"

int romblk::host::program(std::span<const argument> args)
{
    return romblk::run(args);
}

const int romblk::host::unready_status = romblk::status_failed;
