// SPDX-License-Identifier: MIT
// The host on POSIX systems: descriptors, stat identities, flock, signals.
#include "host.h"

#include "host_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

namespace romblk::host {

namespace {

namespace fs = std::filesystem;

// What the signal handler must undo of unfinished replacements: the one
// state a handler can reach, so it lives here, fixed in size and written
// before each step it undoes. Names are short ones inside a folder that a
// descriptor holds, so that no path is too long to undo.
enum pending_step : std::sig_atomic_t {
    // Nothing to undo.
    no_step = 0,
    // A new file under its hidden name: remove it.
    hidden_new_file,
    // The old file also linked under the backup name, the new one not yet
    // renamed over it: remove both extra names.
    backup_linked,
    // The new file renamed over the old, which keeps its backup name: put
    // the old one back.
    backup_renamed,
    // The two files exchanged, the old one now under the hidden name:
    // exchange them back and remove the new one.
    exchanged,
    // A new file where there was none: remove it.
    new_name_made,
};

struct pending_file {
    volatile std::sig_atomic_t step = no_step;
    int folder = -1;
    std::array<char, 16> hidden{};
    std::array<char, 16> backup{};
    std::array<char, NAME_MAX + 1> target{};
};
constexpr std::size_t pending_slots = 4;
std::array<pending_file, pending_slots> pending_files;

// The signals whose default ends the process, but those of a fault in the
// program itself, which is better left to a debugger or a sanitizer.
constexpr std::array ending_signals = {
    SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Exchanges two names in a folder atomically, where the system can.
int exchange_names(int folder, const char* a, const char* b)
{
#if defined(SYS_renameat2) && defined(RENAME_EXCHANGE)
    return static_cast<int>(syscall(SYS_renameat2, folder, a, folder, b, RENAME_EXCHANGE));
#else
    (void)folder;
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
}

// Every call here is one a signal handler may make.
void undo_pending(pending_file& pending)
{
    const int folder = pending.folder;
    switch (pending.step) {
    case hidden_new_file:
        unlinkat(folder, pending.hidden.data(), 0);
        break;
    case backup_linked:
        unlinkat(folder, pending.backup.data(), 0);
        unlinkat(folder, pending.hidden.data(), 0);
        break;
    case backup_renamed:
        renameat(folder, pending.backup.data(), folder, pending.target.data());
        break;
    case exchanged:
        if (exchange_names(folder, pending.hidden.data(), pending.target.data()) == 0) {
            unlinkat(folder, pending.hidden.data(), 0);
        }
        break;
    case new_name_made:
        unlinkat(folder, pending.target.data(), 0);
        break;
    default:
        break;
    }
    pending.step = no_step;
}

extern "C" void undo_pending_files(int signal_number)
{
    for (pending_file& pending : pending_files) {
        undo_pending(pending);
    }
    // As the signal would have ended the process, for whoever waits on it.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

sigset_t ending_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Every signal that ends the process undoes unfinished replacements
// first; set with the first replacement, as only romblk-dump makes any.
void undo_pending_files_on_signals()
{
    const sigset_t all_ending = ending_signal_set();
    for (const int signal_number : ending_signals) {
        struct sigaction action {};
        // A signal ignored on the way in, as nohup leaves SIGHUP, stays ignored.
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != undo_pending_files) {
            action.sa_handler = undo_pending_files;
            action.sa_mask = all_ending;
            action.sa_flags = 0;
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// A free slot, or none.
pending_file* take_slot()
{
    for (pending_file& pending : pending_files) {
        if (pending.folder < 0) {
            return &pending;
        }
    }
    return nullptr;
}

// Moves a slot to its next step, the names it needs written first.
void set_step(pending_file* pending, pending_step step)
{
    if (pending != nullptr) {
        pending->step = step;
    }
}

// Holds the ending signals back while a step is taken and written down,
// so that the handler never sees a step half taken.
class signals_held {
public:
    signals_held()
    {
        const sigset_t set = ending_signal_set();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_{};
};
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

// A lock another process holds is waited for, once said so.
int lock(int descriptor, int how, std::string_view waiting)
{
    if (flock(descriptor, how | LOCK_NB) == 0) {
        return 0;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return has_no_locks(errno) ? 0 : errno;
    }
    if (errno == EWOULDBLOCK) {
        write_message(waiting);
    }
    while (flock(descriptor, how) != 0) {
        if (errno != EINTR) {
            return has_no_locks(errno) ? 0 : errno;
        }
    }
    return 0;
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
bool file::lock_for_reading(std::string_view waiting)
{
    const auto known = identity();
    const int error = !known ? errno : known->regular ? lock(descriptor_, LOCK_SH, waiting) : 0;
    if (error != 0) {
        error_ = error;
    }
    return error == 0;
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
        error = lock(descriptor_, LOCK_EX, waiting);
        if (error == 0 && ftruncate(descriptor_, 0) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        error_ = error;
    }
    return error == 0;
}

// How a replacement puts its new bytes where the old ones were.
enum class replace_how { direct, rename, in_place };

struct replacement::state {
    state() = default;
    state(const state&) = delete;
    state& operator=(const state&) = delete;
    ~state()
    {
        if (pending != nullptr) {
            // An unfinished replacement leaves nothing; a kept file stays.
            const signals_held hold;
            undo_pending(*pending);
            pending->folder = -1;
        }
        for (const int descriptor : {old_file, folder, temporary_folder}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }

    replace_how how = replace_how::direct;
    // The folder that holds the file's name, and the name in it.
    int folder = -1;
    std::string name;
    bool had_old = false;
    struct stat old {};
    // The old file, open for writing; a copy in place goes into it.
    int old_file = -1;
    // Where a copy in place keeps its new content meanwhile.
    int temporary_folder = -1;
    std::string temporary_folder_path;
    // The new file has no name yet.
    bool unnamed = false;
    pending_file* pending = nullptr;
};

namespace {

#ifdef O_PATH
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr std::string_view hidden_prefix = ".romblk-";
constexpr std::size_t hidden_random = 6;

// A short name that no other run picks: the same length whatever the
// output's name, so that no name the system takes is too long for it.
void make_hidden_name(std::array<char, 16>& name)
{
    static_assert(hidden_prefix.size() + hidden_random < std::tuple_size_v<std::array<char, 16>>);
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = (static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL) ^
                        static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40U);
    std::memcpy(name.data(), hidden_prefix.data(), hidden_prefix.size());
    for (std::size_t i = 0; i < hidden_random; ++i) {
        name[hidden_prefix.size() + i] = letters[mix % 64];
        mix /= 64;
        mix ^= mix << 13U;
    }
    name[hidden_prefix.size() + hidden_random] = '\0';
}

// Whether a new file made without a name can be given one: through
// /proc, or with the capability that links a descriptor itself.
bool can_name_unnamed_files()
{
    return faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0 || geteuid() == 0;
}

// Gives an unnamed file a name in folder; 0, or the error number.
int name_unnamed(int descriptor, int folder, const char* name)
{
    std::array<char, 40> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", descriptor);
    if (linkat(AT_FDCWD, path.data(), folder, name, AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int error = errno;
#ifdef AT_EMPTY_PATH
    if (linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0) {
        return 0;
    }
#endif
    return error;
}

// A new file in folder, made as open(..., 0666) makes it: without a name
// where the system can, else under the slot's hidden name. -1 with errno.
int create_new_file(int folder, int access, pending_file& pending, bool& unnamed)
{
#ifdef O_TMPFILE
    if (can_name_unnamed_files()) {
        const int descriptor = openat(folder, ".", O_TMPFILE | access | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            unnamed = true;
            return above_standard(descriptor);
        }
        // Only a file system without unnamed files goes on to a name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return -1;
        }
    }
#endif
    unnamed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const signals_held hold;
        make_hidden_name(pending.hidden);
        const int descriptor = openat(folder, pending.hidden.data(), O_CREAT | O_EXCL | access | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            set_step(&pending, hidden_new_file);
            return above_standard(descriptor);
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Whether the file has extended attributes, ACLs among them, that a new
// file would lack. A security label is the folder's on a new file too.
bool has_extended_attributes(int descriptor)
{
#ifdef __linux__
    std::array<char, 4096> names{};
    const ssize_t size = flistxattr(descriptor, names.data(), names.size());
    if (size < 0) {
        // Too many to list is some; a file system without them has none.
        return errno == ERANGE;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const std::string_view name(names.data() + at);
        if (name != "security.selinux") {
            return true;
        }
        at += name.size() + 1;
    }
#else
    (void)descriptor;
#endif
    return false;
}

// Makes a new file the old one in all but its bytes: its owner and group
// (root sets them back, a user may give a group of theirs), no ACL that
// the folder's default gave it, and its permissions but set-user-ID and
// set-group-ID. False where that cannot be.
bool make_like(int descriptor, const struct stat& old)
{
    struct stat made {};
    if (fstat(descriptor, &made) != 0) {
        return false;
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        return false;
    }
#ifdef __linux__
    if (fremovexattr(descriptor, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
#endif
    return fchmod(descriptor, old.st_mode & 01777) == 0;
}

// A link in a sticky folder that others may write is followed only when
// this user or the folder's owner made it, as the kernel's
// protected_symlinks has it, whatever this machine's setting.
int may_follow(int folder, const struct stat& link)
{
    struct stat holder {};
    if (fstat(folder, &holder) != 0) {
        return errno;
    }
    const bool open_sticky = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    const uid_t user = geteuid();
    return open_sticky && link.st_uid != user && link.st_uid != holder.st_uid ? EACCES : 0;
}

// Where a link led the kernel: the folder and name of the file open on
// old_file, looked up again so that they are that file. False where the
// system does not say, as without /proc.
bool find_linked_file(replacement::state& st)
{
    std::array<char, 40> link{};
    std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", st.old_file);
    std::string path(PATH_MAX, '\0');
    const ssize_t size = readlink(link.data(), path.data(), path.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= path.size() || path[0] != '/') {
        return false;
    }
    path.resize(static_cast<std::size_t>(size));
    const std::size_t slash = path.rfind('/');
    const std::string folder_path = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int folder = above_standard(open(folder_path.c_str(), folder_flags));
    if (folder < 0) {
        return false;
    }
    struct stat entry {};
    if (name.empty() || fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        entry.st_dev != st.old.st_dev || entry.st_ino != st.old.st_ino) {
        ::close(folder);
        return false;
    }
    ::close(st.folder);
    st.folder = folder;
    st.name = name;
    return true;
}

pending_file* slot_in(int folder, const std::string& name)
{
    pending_file* const pending = take_slot();
    if (pending == nullptr || name.size() >= pending->target.size()) {
        return nullptr;
    }
    std::memcpy(pending->target.data(), name.c_str(), name.size() + 1);
    pending->step = no_step;
    pending->folder = folder;
    return pending;
}

// The new content for a copy in place: a file of its own in the
// temporary folder, read back at the commit.
int open_for_copy(replacement::state& st, file& out)
{
    // TMPDIR where it is a folder, else /tmp: a TMPDIR gone is no reason to
    // refuse a file that can be written.
    const char* const tmpdir = std::getenv("TMPDIR");
    for (const char* const folder : {tmpdir, "/tmp"}) {
        if (folder != nullptr && *folder != '\0' && st.temporary_folder < 0) {
            st.temporary_folder_path = folder;
            st.temporary_folder = above_standard(open(folder, folder_flags));
        }
    }
    if (st.temporary_folder < 0) {
        return errno;
    }
    st.pending = slot_in(st.temporary_folder, "");
    if (st.pending == nullptr) {
        return ENFILE;
    }
    const int descriptor = create_new_file(st.temporary_folder, O_RDWR, *st.pending, st.unnamed);
    if (descriptor < 0) {
        return errno;
    }
    st.how = replace_how::in_place;
    out = file(descriptor);
    return 0;
}

// The new file beside the old one, to be renamed over it; or, where it
// could not be the old one in all but its bytes, a copy in place.
int open_beside(replacement::state& st, file& out)
{
    const bool plain = !st.had_old || (st.old.st_nlink == 1 && !has_extended_attributes(st.old_file));
    if (plain) {
        st.pending = slot_in(st.folder, st.name);
        if (st.pending == nullptr) {
            return ENFILE;
        }
        const int descriptor = create_new_file(st.folder, O_WRONLY, *st.pending, st.unnamed);
        if (descriptor >= 0 && (!st.had_old || make_like(descriptor, st.old))) {
            st.how = replace_how::rename;
            out = file(descriptor);
            return 0;
        }
        const int error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        const signals_held hold;
        undo_pending(*st.pending);
        st.pending->folder = -1;
        st.pending = nullptr;
        // A folder this user may not write still lets a file be written in place.
        if (!st.had_old || (descriptor < 0 && error != EACCES && error != EPERM && error != EROFS)) {
            return error;
        }
    }
    return open_for_copy(st, out);
}

int open_replacement(replacement::state& st, const fs::path& name, file& out)
{
    const std::string path = name.string();
    const std::string base = name.filename().string();
    if (path.empty()) {
        return ENOENT;
    }
    if (base.empty() || base == "." || base == "..") {
        // A folder's name, as "dir/": whatever open makes of it.
        const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0) {
            return errno;
        }
        out = file(above_standard(descriptor));
        return 0;
    }
    const std::string folder_path = name.has_parent_path() ? name.parent_path().string() : ".";
    st.folder = above_standard(open(folder_path.c_str(), folder_flags));
    if (st.folder < 0) {
        return errno;
    }
    // Another process may swap the name between the look and the open:
    // then both are made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat entry {};
        if (fstatat(st.folder, base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            st.name = base;
            return open_beside(st, out);
        }
        const bool link = S_ISLNK(entry.st_mode);
        if (link) {
            if (const int error = may_follow(st.folder, entry)) {
                return error;
            }
        } else if (S_ISDIR(entry.st_mode)) {
            return EISDIR;
        }
        const int descriptor = above_standard(openat(st.folder, base.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (descriptor < 0) {
            // A dangling link's target is for whoever made it to choose.
            if (errno == ENOENT && !link) {
                continue;
            }
            return errno;
        }
        struct stat opened_file {};
        struct stat again {};
        if (fstat(descriptor, &opened_file) != 0 ||
            fstatat(st.folder, base.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != entry.st_ino ||
            again.st_dev != entry.st_dev ||
            (!link && (opened_file.st_ino != entry.st_ino || opened_file.st_dev != entry.st_dev))) {
            ::close(descriptor);
            continue;
        }
        if (!S_ISREG(opened_file.st_mode)) {
            st.how = replace_how::direct;
            out = file(descriptor);
            return 0;
        }
        st.had_old = true;
        st.old = opened_file;
        st.old_file = descriptor;
        st.name = base;
        if (link && !find_linked_file(st)) {
            return open_for_copy(st, out);
        }
        return open_beside(st, out);
    }
    return EAGAIN;
}

// Copies the whole of from into to from its start, and cuts to there.
int copy_whole(int from, int to)
{
    if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) {
        return errno;
    }
    std::array<std::uint8_t, 16384> piece{};
    off_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = system::read_some(from, piece.data(), piece.size());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        if (const int error = system::write_all(to, piece.data(), static_cast<std::size_t>(got))) {
            return error;
        }
        total += got;
    }
    return ftruncate(to, total) == 0 ? 0 : errno;
}

} // namespace

replacement::replacement() = default;
replacement::replacement(replacement&& other) noexcept = default;
replacement& replacement::operator=(replacement&& other) noexcept = default;
replacement::~replacement() = default;

replacement::replacement(const fs::path& name) : state_(std::make_unique<state>())
{
    undo_pending_files_on_signals();
    if (const int error = open_replacement(*state_, name, file_)) {
        file_ = file(-1, error);
        state_.reset();
    }
}

bool replacement::copies_in_place() const
{
    return state_ && state_->how == replace_how::in_place;
}

int replacement::prepare()
{
    if (!state_) {
        return 0;
    }
    state& st = *state_;
    if (st.how == replace_how::direct) {
        return file_.close() ? 0 : file_.error();
    }
    // The new bytes on the disk before they take the old ones' place, so
    // that a crash leaves the old file or the new one, never an empty one.
    if (fdatasync(file_.descriptor_) != 0) {
        return errno;
    }
    if (st.how == replace_how::in_place) {
        return 0;
    }
    if (st.unnamed) {
        for (int attempt = 0;; ++attempt) {
            const signals_held hold;
            make_hidden_name(st.pending->hidden);
            const int error = name_unnamed(file_.descriptor_, st.folder, st.pending->hidden.data());
            if (error == 0) {
                set_step(st.pending, hidden_new_file);
                st.unnamed = false;
                break;
            }
            if (error != EEXIST || attempt == 100) {
                return error;
            }
        }
    }
    return file_.close() ? 0 : file_.error();
}

int replacement::take_place()
{
    if (!state_) {
        return 0;
    }
    state& st = *state_;
    if (st.how == replace_how::direct) {
        return 0;
    }
    if (st.how == replace_how::in_place) {
        int error = copy_whole(file_.descriptor_, st.old_file);
        if (error == 0 && fdatasync(st.old_file) != 0) {
            error = errno;
        }
        // Only root's writes leave set-user-ID and set-group-ID in place.
        if (error == 0 && (st.old.st_mode & 06000) != 0 && fchmod(st.old_file, st.old.st_mode & 01777) != 0) {
            error = errno;
        }
        if (error == 0 && ::close(std::exchange(st.old_file, -1)) != 0) {
            error = errno;
        }
        if (error != 0) {
            keep_new_content();
        }
        return error;
    }
    pending_file& pending = *st.pending;
    const signals_held hold;
    const char* const hidden = pending.hidden.data();
    const char* const target = pending.target.data();
    if (!st.had_old) {
        // A file another run made meanwhile is replaced, as open would empty it.
        if (renameat(st.folder, hidden, st.folder, target) != 0) {
            return errno;
        }
        set_step(&pending, new_name_made);
        return 0;
    }
    if (exchange_names(st.folder, hidden, target) == 0) {
        set_step(&pending, exchanged);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    // Without exchange the old file keeps a second name until every
    // output is in place, where the file system has hard links.
    make_hidden_name(pending.backup);
    if (linkat(st.folder, target, st.folder, pending.backup.data(), 0) == 0) {
        set_step(&pending, backup_linked);
        if (renameat(st.folder, hidden, st.folder, target) != 0) {
            return errno;
        }
        set_step(&pending, backup_renamed);
        return 0;
    }
    if (renameat(st.folder, hidden, st.folder, target) != 0) {
        return errno;
    }
    set_step(&pending, no_step);
    return 0;
}

void replacement::put_back()
{
    if (state_ && state_->pending != nullptr) {
        const signals_held hold;
        undo_pending(*state_->pending);
    }
}

void replacement::settle()
{
    if (!state_ || state_->pending == nullptr) {
        return;
    }
    pending_file& pending = *state_->pending;
    const signals_held hold;
    // What is left under a hidden name: the old file, or a copy's new content.
    if (pending.step == exchanged || pending.step == hidden_new_file) {
        unlinkat(pending.folder, pending.hidden.data(), 0);
    } else if (pending.step == backup_renamed) {
        unlinkat(pending.folder, pending.backup.data(), 0);
    }
    pending.step = no_step;
}

// A copy in place failed part-way: the new content stays, named, for the user.
void replacement::keep_new_content()
{
    state& st = *state_;
    pending_file& pending = *st.pending;
    const signals_held hold;
    if (st.unnamed) {
        make_hidden_name(pending.hidden);
        if (name_unnamed(file_.descriptor_, st.temporary_folder, pending.hidden.data()) != 0) {
            return;
        }
    }
    pending.step = no_step;
    kept_ = st.temporary_folder_path + "/" + pending.hidden.data();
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
