// SPDX-License-Identifier: MIT
// The host's portable part: what its types do the same way on every
// system, over the calls host_posix.cpp or host_windows.cpp make.
#include "host.h"

#include <utility>

namespace romblk::host {

namespace fs = std::filesystem;

bool file::is(const fs::path& path) const
{
    const auto mine = identity();
    const auto theirs = identity_of(path);
    return mine && theirs && mine->same_as(*theirs);
}

bool file::is_standard(int descriptor) const
{
    const auto mine = identity();
    const auto theirs = identity_of_standard(descriptor);
    return mine && theirs && mine->same_as(*theirs);
}

replacement::replacement(replacement&& other) noexcept
    : file_(std::move(other.file_)), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      slot_(std::exchange(other.slot_, -1))
{
    other.temporary_.clear();
}

replacement& replacement::operator=(replacement&& other) noexcept
{
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

replacement::~replacement()
{
    discard();
}

} // namespace romblk::host
