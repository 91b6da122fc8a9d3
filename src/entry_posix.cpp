// SPDX-License-Identifier: MIT
// A program's entry point on POSIX systems: the command line as bytes.
#include "host.h"

int main(int argc, char** argv)
{
    if (!romblk::host::prepare_process()) {
        return romblk::host::unready_status;
    }
    return romblk::host::program(romblk::host::arguments(argc, argv));
}
