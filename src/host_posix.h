// SPDX-License-Identifier: MIT
// What host_posix.cpp shares with the replacement's POSIX file: descriptors
// kept above the standard ones, identities, locks, and names looked up as
// the kernel looks them up with protected_symlinks set. Not for the programs.
#pragma once

#include "host.h"

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace romblk::host::posix {

#ifdef O_PATH
inline constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
inline constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Keeps a file clear of descriptors 0, 1 and 2, whatever took their place.
int above_standard(int descriptor);
file_identity identity_from(const struct stat& info);
// A lock another process holds is waited for, once said so; a file
// system without locks goes on without one. False, with errno set.
bool lock(int descriptor, int how, std::string_view waiting);

// A name looked up up to its last part: the folder that holds it, open,
// and the part, which is no symbolic link (or none was there to follow).
struct found_name {
    found_name() = default;
    found_name(const found_name&) = delete;
    found_name& operator=(const found_name&) = delete;
    found_name(found_name&& other) noexcept;
    found_name& operator=(found_name&& other) noexcept;
    ~found_name();

    // A descriptor, or AT_FDCWD for the working folder.
    int folder = -1;
    std::string name;
    // Reached through a link: a missing file is then the link's maker's to
    // place, never this program's.
    bool through_link = false;
    // A link of the system's own, such as /proc/self/fd/N, which names an
    // open file rather than a path: name is then left for the kernel to
    // follow, and the file's own folder is unknown.
    bool system_link = false;
    // The last part is a folder itself, as in "dir/" or "dir/..".
    bool folder_itself = false;
};

// Looks path up as the kernel does, every symbolic link on the way
// followed only as protected_symlinks allows it (in a sticky folder that
// others may write, a link of this user's or of the folder's owner's),
// whatever this machine's own setting: EACCES for any other, ELOOP past 40
// links. False with errno set.
bool find_name(const std::string& path, found_name& found);

} // namespace romblk::host::posix
