// SPDX-License-Identifier: MIT
// The host's portable part: what its types do the same way on every
// system, over the calls of host_system.h that host_posix.cpp or
// host_windows.cpp make.
#include "host.h"

#include "host_system.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace romblk::host {

namespace fs = std::filesystem;

std::vector<argument> arguments(int argc, const char* const* argv)
{
    std::vector<argument> args;
    // With argc 0 or 1 the loop never runs and the list is empty.
    for (int i = 1; i < argc; ++i) {
        args.push_back({fs::path(argv[i]), argv[i]});
    }
    return args;
}

std::string reason(int error)
{
    // The string copies the words at once, since a later strerror call may overwrite its buffer.
    return std::strerror(error);
}

bool is_broken_pipe(int error)
{
    return error == EPIPE;
}

bool system::write_all(int descriptor, const std::uint8_t* data, std::size_t size)
{
    // Short writes are carried on: of 10 bytes, a call that takes 4 leaves 6 for the next. Size 0
    // succeeds without a call.
    while (size > 0) {
        const std::ptrdiff_t written = write_some(descriptor, data, size);
        if (written <= 0) {
            // A write that takes nothing would be tried for ever.
            if (written == 0) {
                // A return of 0 sets no errno, and file::write copies errno into error_.
                errno = EIO;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::ptrdiff_t file::read(std::uint8_t* data, std::size_t size)
{
    const std::ptrdiff_t got = system::read_some(descriptor_, data, size);
    if (got < 0) {
        error_ = errno;
    }
    return got;
}

bool file::write(const std::uint8_t* data, std::size_t size)
{
    if (!system::write_all(descriptor_, data, size)) {
        // Part of the data may already be written by then.
        error_ = errno;
        return false;
    }
    return true;
}

bool file::close()
{
    if (descriptor_ < 0) {
        return true;
    }
    // The member becomes -1 before the call, so a failed close is not repeated by the destructor
    // on a number since reused.
    if (!system::close_descriptor(std::exchange(descriptor_, -1))) {
        error_ = errno;
        return false;
    }
    return true;
}

bool file::is(const fs::path& path) const
{
    const auto mine = identity();
    const auto theirs = identity_of(path);
    // False also when either identity cannot be had, so it does not prove two different files.
    return mine && theirs && mine->same_as(*theirs);
}

bool file::is_standard(int descriptor) const
{
    const auto mine = identity();
    const auto theirs = identity_of_standard(descriptor);
    return mine && theirs && mine->same_as(*theirs);
}

} // namespace romblk::host
