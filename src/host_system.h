// SPDX-License-Identifier: MIT
// The calls each system's host file gives the portable part in host.cpp:
// one read, one write and one close of a descriptor, with errno set on a
// failure. Not for the programs: they use host.h.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace romblk::host::system {

// The most bytes handed to one call, within what every system takes.
inline constexpr std::size_t largest_call = INT_MAX;

// One read of at most largest_call bytes; negative on an error.
std::ptrdiff_t read_some(int descriptor, std::uint8_t* data, std::size_t size);
// One write of at most largest_call bytes; negative on an error.
std::ptrdiff_t write_some(int descriptor, const std::uint8_t* data, std::size_t size);
// Closes a descriptor, which is freed even when the close fails; false then.
bool close_descriptor(int descriptor);

// Writes all size bytes; false, with errno set, where a write failed.
bool write_all(int descriptor, const std::uint8_t* data, std::size_t size);

} // namespace romblk::host::system
