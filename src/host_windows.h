// SPDX-License-Identifier: MIT
// What host_windows.cpp shares with the replacement's Windows file: the
// handle under a CRT descriptor, and a Win32 error as an errno value. Not
// for the programs.
#pragma once

#include "host.h"

#include <filesystem>
#include <string>
#include <windows.h>

namespace romblk::host::windows {

HANDLE handle_of(int descriptor);
// The errno value that messages give for a Win32 error.
int error_number(DWORD error);
// A name as the system takes it: as given where it is short, whole with
// \\?\ before it where it would pass MAX_PATH (so that a device's name,
// such as NUL, stays one).
std::wstring long_name(const std::filesystem::path& name);

} // namespace romblk::host::windows
