// SPDX-License-Identifier: MIT
// The host on POSIX systems: descriptors, stat identities, flock, and names
// looked up with the kernel's rules for links; the replacement of an output
// is replace_posix.cpp's.
#include "host_posix.h"

#include "host_system.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace romblk::host {

namespace posix {

file_identity identity_from(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), S_ISREG(info.st_mode),
            S_ISDIR(info.st_mode), S_ISCHR(info.st_mode)};
}

int above_standard(int descriptor)
{
    if (descriptor < 0 || descriptor > 2) {
        return descriptor;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    ::close(descriptor);
    return moved;
}

namespace {

bool has_no_locks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// The most links one lookup follows, as Linux's own.
constexpr int most_links = 40;

// Pushes the parts of path onto rest, the next part last; a final slash
// is a "." part, so that "file/" is no file.
void push_parts(std::string_view path, std::vector<std::string>& rest)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            parts.emplace_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    if (!path.empty() && path.back() == '/' && !parts.empty()) {
        parts.emplace_back(".");
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
}

// The parts still to look up, as one relative path.
std::string joined(const std::string& part, const std::vector<std::string>& rest)
{
    std::string path = part;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        path += '/';
        path += *it;
    }
    return path;
}

// A folder of the lookup's: a descriptor, or the working folder itself.
int stat_folder(int folder, struct stat& info)
{
    return folder == AT_FDCWD ? stat(".", &info) : fstat(folder, &info);
}

// /proc's links name open files, not paths: only the kernel follows them.
bool holds_system_links(int folder)
{
#ifdef __linux__
    struct statfs info {};
    return (folder == AT_FDCWD ? statfs(".", &info) : fstatfs(folder, &info)) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
    (void)folder;
    return false;
#endif
}

// A link in a sticky folder that others may write is followed only when
// this user or the folder's owner made it, as protected_symlinks has it.
bool may_follow(int folder, const struct stat& link)
{
    struct stat holder {};
    if (stat_folder(folder, holder) != 0) {
        return false;
    }
    const bool open_sticky = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (open_sticky && link.st_uid != geteuid() && link.st_uid != holder.st_uid) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool read_link(int folder, const std::string& name, const struct stat& link, std::string& target)
{
    // A link's size may be 0 where the file system does not say it.
    target.assign(std::max<std::size_t>(static_cast<std::size_t>(link.st_size), 255) + 1, '\0');
    for (;;) {
        const ssize_t size = readlinkat(folder, name.c_str(), target.data(), target.size());
        if (size < 0) {
            return false;
        }
        if (static_cast<std::size_t>(size) < target.size()) {
            target.resize(static_cast<std::size_t>(size));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

// Moves the lookup into the folder next, which it now holds.
bool enter(int& folder, int next)
{
    if (next < 0) {
        return false;
    }
    if (const int before = std::exchange(folder, next); before >= 0) {
        ::close(before);
    }
    return true;
}

} // namespace

found_name::found_name(found_name&& other) noexcept
    : folder(std::exchange(other.folder, -1)), name(std::move(other.name)), through_link(other.through_link),
      system_link(other.system_link), folder_itself(other.folder_itself)
{
}

found_name& found_name::operator=(found_name&& other) noexcept
{
    if (this != &other) {
        if (folder >= 0) {
            ::close(folder);
        }
        folder = std::exchange(other.folder, -1);
        name = std::move(other.name);
        through_link = other.through_link;
        system_link = other.system_link;
        folder_itself = other.folder_itself;
    }
    return *this;
}

found_name::~found_name()
{
    if (folder >= 0) {
        ::close(folder);
    }
}

// Each folder is entered by its descriptor without following a link, and
// each link is read and judged here, so that no link on the way escapes
// the rule, in the folders' path or along a chain of links.
bool find_name(const std::string& path, found_name& found)
{
    found = found_name();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // A relative name starts in the working folder without a descriptor
    // of its own, as a plain open would.
    found.folder = AT_FDCWD;
    int& at = found.folder;
    if (path.front() == '/' && !enter(at, above_standard(open("/", folder_flags)))) {
        return false;
    }
    std::vector<std::string> rest;
    push_parts(path, rest);
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (part == "." || part == "..") {
            if (part == ".." && !enter(at, above_standard(openat(at, "..", folder_flags)))) {
                return false;
            }
            continue;
        }
        struct stat entry {};
        if (fstatat(at, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                found.name = std::move(part);
                return true;
            }
            return false;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (holds_system_links(at)) {
                found.name = joined(part, rest);
                found.system_link = true;
                return true;
            }
            std::string target;
            if (!may_follow(at, entry) || !read_link(at, part, entry, target)) {
                return false;
            }
            if (++links > most_links) {
                errno = ELOOP;
                return false;
            }
            found.through_link = found.through_link || last;
            if (target.front() == '/' && !enter(at, above_standard(open("/", folder_flags)))) {
                return false;
            }
            push_parts(target, rest);
            continue;
        }
        if (last) {
            found.name = std::move(part);
            return true;
        }
        const int next = above_standard(openat(at, part.c_str(), folder_flags | O_NOFOLLOW));
        if (next < 0 && (errno == ENOTDIR || errno == ELOOP) &&
            fstatat(at, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
            // Made a link since it was looked at: looked at again, as a link.
            rest.push_back(std::move(part));
            continue;
        }
        if (!enter(at, next)) {
            return false;
        }
    }
    // The path ends in a folder: "/", "dir/", "dir/." or "dir/..".
    found.folder_itself = true;
    return true;
}

bool lock(int descriptor, int how, std::string_view waiting)
{
    if (flock(descriptor, how | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return has_no_locks(errno);
    }
    if (errno == EWOULDBLOCK) {
        write_message(waiting);
    }
    while (flock(descriptor, how) != 0) {
        if (errno != EINTR) {
            return has_no_locks(errno);
        }
    }
    return true;
}

} // namespace posix

namespace {

namespace fs = std::filesystem;
using posix::above_standard;
using posix::identity_from;

file opened(int descriptor)
{
    return descriptor >= 0 ? file(descriptor) : file(-1, errno);
}

} // namespace

argument argument_tail(const argument& arg, std::size_t from)
{
    const std::string rest = arg.shown.substr(from);
    return {fs::path(rest), rest};
}

bool prepare_process()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor: this one. The root
            // directory is there whatever the host lacks (a chroot may have
            // no /dev), and a name such as /dev/stdin that leads to it is
            // refused as a directory, not read as an empty file.
            const int filled = open("/", O_RDONLY | O_DIRECTORY);
            if (filled != descriptor) {
                if (filled >= 0) {
                    ::close(filled);
                }
                return false;
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit a write fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

void write_message(std::string_view text)
{
    system::write_all(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<file_identity> identity_of(const fs::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return identity_from(info);
}

std::optional<file_identity> identity_of_standard(int descriptor)
{
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return std::nullopt;
    }
    return identity_from(info);
}

bool same_new_file(const fs::path& a, const fs::path& b)
{
    std::error_code ignored;
    return fs::weakly_canonical(a, ignored) == fs::weakly_canonical(b, ignored);
}

file standard_input()
{
    return opened(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
}

file standard_output()
{
    return opened(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
}

file temporary_file()
{
    const char* const tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
#ifdef O_TMPFILE
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        return opened(above_standard(unnamed));
    }
#endif
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = folder + "/romblk-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        unlink(name.c_str());
    }
    return opened(above_standard(named));
}

// POSIX lets a directory be opened; it is no file to read.
file open_for_reading(const fs::path& path)
{
    const int descriptor = above_standard(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor < 0) {
        return file(-1, errno);
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(descriptor);
        return file(-1, error);
    }
    return file(descriptor, identity_from(info));
}

// An existing file is opened through any links the kernel's rules let
// it follow; a new one is created with O_EXCL, and never at the end of a
// dangling link, since whoever made it would choose where the file goes.
// The name is looked up again where another run made or swapped it
// meanwhile.
file open_for_writing(const fs::path& path)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        posix::found_name found;
        if (!posix::find_name(path.string(), found)) {
            return file(-1, errno);
        }
        if (found.folder_itself) {
            return file(-1, EISDIR);
        }
        const int follow = found.system_link ? 0 : O_NOFOLLOW;
        const int existing = openat(found.folder, found.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | follow);
        if (existing >= 0) {
            return opened(above_standard(existing));
        }
        if (errno == ELOOP && !found.system_link) {
            continue;
        }
        if (errno != ENOENT || found.system_link) {
            return file(-1, errno);
        }
        if (found.through_link) {
            return file(-1, ENOENT);
        }
        const int created =
            openat(found.folder, found.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (created >= 0 || errno != EEXIST) {
            return opened(above_standard(created));
        }
    }
    return file(-1, EEXIST);
}

bool make_folder(const fs::path& path, int& error)
{
    posix::found_name found;
    if (!posix::find_name(path.string(), found)) {
        error = errno;
        return false;
    }
    struct stat info {};
    if (found.folder_itself || (fstatat(found.folder, found.name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))) {
        return true;
    }
    // A dangling link's maker chose where it leads, not this program.
    if (found.through_link || found.system_link) {
        error = ENOENT;
        return false;
    }
    if (mkdirat(found.folder, found.name.c_str(), 0777) == 0) {
        return true;
    }
    error = errno;
    if (error != EEXIST) {
        return false;
    }
    // Made meanwhile by another run: a folder will do, anything else not.
    if (fstatat(found.folder, found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    error = ENOTDIR;
    return false;
}

std::optional<file_identity> file::identity() const
{
    if (identity_) {
        return identity_;
    }
    struct stat info {};
    if (!is_open() || fstat(descriptor_, &info) != 0) {
        return std::nullopt;
    }
    return identity_from(info);
}

std::optional<file_version> file::version() const
{
    struct stat info {};
    if (!is_open() || fstat(descriptor_, &info) != 0) {
        return std::nullopt;
    }
    return file_version{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                        info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

bool file::rewind()
{
    if (lseek(descriptor_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// A file opened for reading knows its identity from its opening.
bool file::lock_for_reading(std::string_view waiting)
{
    const auto known = identity();
    if (!known || (known->regular && !posix::lock(descriptor_, LOCK_SH, waiting))) {
        error_ = errno;
        return false;
    }
    return true;
}

bool file::lock_and_empty(std::string_view waiting)
{
    const auto known = identity();
    int error = 0;
    if (!known) {
        error = errno;
    } else if (known->regular) {
        // Devices and FIFOs have nothing to truncate, and a lock on one would
        // make this run wait for any other process that holds one there. Two
        // runs in one folder take turns, so that the file ends as one run's
        // whole image.
        if (!posix::lock(descriptor_, LOCK_EX, waiting) || ftruncate(descriptor_, 0) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        error_ = error;
    }
    return error == 0;
}

// Interrupted calls are made again: a signal this process handles is no failure.
std::ptrdiff_t system::read_some(int descriptor, std::uint8_t* data, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, data, std::min(size, largest_call));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::ptrdiff_t system::write_some(int descriptor, const std::uint8_t* data, std::size_t size)
{
    for (;;) {
        const ssize_t written = ::write(descriptor, data, std::min(size, largest_call));
        if (written >= 0 || errno != EINTR) {
            return written;
        }
    }
}

// Linux frees the descriptor even when close fails, so it is never tried again.
bool system::close_descriptor(int descriptor)
{
    return ::close(descriptor) == 0;
}

} // namespace romblk::host
