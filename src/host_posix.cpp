// SPDX-License-Identifier: MIT
// The host on POSIX systems: descriptors, stat identities, flock, signals.
#include "host.h"

#include "host_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace romblk::host {

namespace {

namespace fs = std::filesystem;

// The new files of unfinished replacements, for the signal handler to
// remove: the one state a handler can reach, so it lives here, fixed in
// size and written before the file exists.
struct pending_file {
    std::array<char, PATH_MAX> path{};
    volatile std::sig_atomic_t used = 0;
};
constexpr int pending_slots = 4;
std::array<pending_file, pending_slots> pending_files;

constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_pending_files(int signal_number)
{
    for (pending_file& pending : pending_files) {
        if (pending.used != 0) {
            ::unlink(pending.path.data());
        }
    }
    // As the signal would have ended the process, for whoever waits on it.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// An interrupt or a termination signal removes the new files of
// unfinished replacements first; set with the first one, as only
// romblk-dump makes any.
void remove_pending_files_on_signals()
{
    for (const int signal_number : ending_signals) {
        struct sigaction action {};
        // A signal ignored on the way in, as nohup leaves SIGHUP, stays ignored.
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
            action.sa_handler = remove_pending_files;
            sigemptyset(&action.sa_mask);
            for (const int other : ending_signals) {
                sigaddset(&action.sa_mask, other);
            }
            action.sa_flags = 0;
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// A free slot, or -1.
int take_slot()
{
    for (int slot = 0; slot < pending_slots; ++slot) {
        if (pending_files[static_cast<std::size_t>(slot)].used == 0) {
            return slot;
        }
    }
    return -1;
}

file_identity identity_from(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), S_ISREG(info.st_mode),
            S_ISDIR(info.st_mode), S_ISCHR(info.st_mode)};
}

// Keeps a file clear of descriptors 0, 1 and 2, whatever took their place.
int above_standard(int descriptor)
{
    if (descriptor < 0 || descriptor > 2) {
        return descriptor;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    ::close(descriptor);
    return moved;
}

file opened(int descriptor)
{
    return descriptor >= 0 ? file(descriptor) : file(-1, errno);
}

// A file system without locks goes on without one.
bool has_no_locks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

int lock(int descriptor, int how)
{
    while (flock(descriptor, how) != 0) {
        if (errno != EINTR) {
            return has_no_locks(errno) ? 0 : errno;
        }
    }
    return 0;
}

} // namespace

std::vector<argument> arguments(int argc, const char* const* argv)
{
    std::vector<argument> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back({fs::path(argv[i]), argv[i]});
    }
    return args;
}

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

std::string reason(int error)
{
    return std::strerror(error);
}

bool is_broken_pipe(int error)
{
    return error == EPIPE;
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
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        return opened(above_standard(unnamed));
    }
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

// An existing file is opened through any links, as it is; a new one is
// created with O_EXCL, which refuses a dangling link, since whoever made it
// would choose where the file goes. The first open fails where the second
// one's file was made meanwhile by another run: then the first is tried again.
file open_for_writing(const fs::path& path)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int existing = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing >= 0 || errno != ENOENT) {
            return opened(above_standard(existing));
        }
        const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0 || errno != EEXIST) {
            return opened(above_standard(created));
        }
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return file(-1, ENOENT);
        }
    }
    return file(-1, EEXIST);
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

bool file::rewind()
{
    if (lseek(descriptor_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// A file opened for reading knows its identity from its opening.
int file::lock_for_reading()
{
    const auto known = identity();
    if (!known) {
        return errno;
    }
    return known->regular ? lock(descriptor_, LOCK_SH) : 0;
}

int file::lock_and_empty()
{
    const auto known = identity();
    if (!known) {
        return errno;
    }
    // Devices and FIFOs have nothing to truncate, and a lock on one would
    // make this run wait for any other process that holds one there.
    if (!known->regular) {
        return 0;
    }
    // Two runs in one folder take turns, so that the file ends as one run's whole image.
    if (const int error = lock(descriptor_, LOCK_EX)) {
        return error;
    }
    return ftruncate(descriptor_, 0) == 0 ? 0 : errno;
}

replacement::replacement(const fs::path& name)
{
    fs::path target = name;
    struct stat info {};
    if (lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The file the link leads to is replaced, and the link stays; a
        // dangling link's target is for whoever made it to choose.
        std::error_code failed;
        target = fs::canonical(name, failed);
        if (failed) {
            file_ = file(-1, failed.value());
            return;
        }
    }
    const bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        file_ = file(-1, errno);
        return;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        file_ = file(-1, EISDIR);
        return;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        file_ = opened(above_standard(open(target.c_str(), O_WRONLY | O_CLOEXEC)));
        return;
    }
    // A file this user may not write is not replaced behind its back.
    if (exists && access(target.c_str(), W_OK) != 0) {
        file_ = file(-1, errno);
        return;
    }
    // Hidden beside the file, where rename replaces it in one step.
    std::string hidden_name = target.filename().string();
    hidden_name.insert(0, 1, '.');
    hidden_name.append(".romblk-XXXXXX");
    const std::string pattern = (target.parent_path() / hidden_name).string();
    remove_pending_files_on_signals();
    slot_ = take_slot();
    if (slot_ < 0 || pattern.size() >= PATH_MAX) {
        slot_ = -1;
        file_ = file(-1, ENAMETOOLONG);
        return;
    }
    pending_file& pending = pending_files[static_cast<std::size_t>(slot_)];
    std::memcpy(pending.path.data(), pattern.c_str(), pattern.size() + 1);
    pending.used = 1;
    const int descriptor = above_standard(mkostemp(pending.path.data(), O_CLOEXEC));
    if (descriptor < 0) {
        const int error = errno;
        pending.used = 0;
        slot_ = -1;
        file_ = file(-1, error);
        return;
    }
    temporary_ = pending.path.data();
    target_ = target;
    file_ = file(descriptor);
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        // What open would have made of 0666.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(descriptor, mode) != 0) {
        const int error = errno;
        discard();
        file_ = file(-1, error);
    }
}

void replacement::discard()
{
    file_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (slot_ >= 0) {
        pending_files[static_cast<std::size_t>(slot_)].used = 0;
        slot_ = -1;
    }
}

int replacement::commit()
{
    if (!file_.close()) {
        const int error = file_.error();
        discard();
        return error;
    }
    if (temporary_.empty()) {
        return 0;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        discard();
        return error;
    }
    temporary_.clear();
    pending_files[static_cast<std::size_t>(slot_)].used = 0;
    slot_ = -1;
    return 0;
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
