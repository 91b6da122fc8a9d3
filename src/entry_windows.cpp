// SPDX-License-Identifier: MIT
// A program's entry point on Windows: wmain, for the command line as
// UTF-16 whatever the ANSI code page.
#include "host.h"

int wmain(int argc, wchar_t** argv)
{
    if (!romblk::host::prepare_process()) {
        return romblk::host::unready_status;
    }
    return romblk::host::program(romblk::host::arguments(argc, argv));
}
