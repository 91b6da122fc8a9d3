// SPDX-License-Identifier: MIT
// romblk's entry point: the command line as the host gives it, UTF-16 on Windows.
#include "driver.h"
#include "messages.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    if (!romblk::host::prepare_process()) {
        return romblk::status_failed;
    }
    return romblk::run(romblk::host::arguments(argc, argv));
}
