// SPDX-License-Identifier: MIT
// The entry point: the command line as the host gives it, UTF-16 on Windows.
#include "driver.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    romblk::host::prepare_process();
    return romblk::run(romblk::host::arguments(argc, argv));
}
