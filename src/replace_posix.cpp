// SPDX-License-Identifier: MIT
// The replacement on POSIX systems: new files without a name where the
// system can, renames and exchanges inside a folder held open, copies in
// place with the old content kept, and a signal handler that undoes
// whatever step a run had reached.
#include "replace.h"

#include "host_posix.h"
#include "host_system.h"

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
#include <vector>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

namespace romblk::host {

namespace {

namespace fs = std::filesystem;
using posix::above_standard;
using posix::folder_flags;

using hidden_name = std::array<char, 24>;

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
    // A copy in place's new content under its hidden name, and the old
    // content kept under the backup name: remove both.
    old_content_kept,
    // The old file being overwritten, or overwritten: put the old content
    // back, then remove both names. Where that fails, both stay for the user.
    copying,
};

struct pending_file {
    volatile std::sig_atomic_t step = no_step;
    int folder = -1;
    hidden_name hidden{};
    hidden_name backup{};
    std::array<char, NAME_MAX + 1> target{};
    // A copy in place's: the folder of the old content's copy, the old
    // file and that copy, open, and the old file's mode.
    int kept_folder = -1;
    int old_file = -1;
    int old_kept = -1;
    mode_t old_mode = 0;
};
constexpr std::size_t pending_slots = most_replacements;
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

// Copies the whole of from into to from its start and cuts to there, on
// the disk; every call one a signal handler may make.
bool copy_back(int from, int to, std::uint8_t* buffer, std::size_t size)
{
    if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) {
        return false;
    }
    off_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = system::read_some(from, buffer, size);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!system::write_all(to, buffer, static_cast<std::size_t>(got))) {
            return false;
        }
        total += got;
    }
    return ftruncate(to, total) == 0 && fdatasync(to) == 0;
}

// A copy in place undone: the old content back, with its mode, and both
// names removed; false, with both names kept, where it could not be.
bool restore_old_content(pending_file& pending, std::uint8_t* buffer, std::size_t size)
{
    if (!copy_back(pending.old_kept, pending.old_file, buffer, size)) {
        return false;
    }
    fchmod(pending.old_file, pending.old_mode);
    unlinkat(pending.folder, pending.hidden.data(), 0);
    unlinkat(pending.kept_folder, pending.backup.data(), 0);
    return true;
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
    case old_content_kept:
        unlinkat(folder, pending.hidden.data(), 0);
        unlinkat(pending.kept_folder, pending.backup.data(), 0);
        break;
    case copying: {
        std::array<std::uint8_t, 8192> buffer;
        restore_old_content(pending, buffer.data(), buffer.size());
        break;
    }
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

// Whether a held signal waits that will end the process once let through:
// one that is ignored, as under nohup, is dropped then instead.
bool ending_signal_waits()
{
    sigset_t waiting;
    if (sigpending(&waiting) != 0) {
        return false;
    }
    for (const int signal_number : ending_signals) {
        struct sigaction action {};
        if (sigismember(&waiting, signal_number) == 1 && sigaction(signal_number, nullptr, &action) == 0 &&
            action.sa_handler != SIG_IGN) {
            return true;
        }
    }
    return false;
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

// How a replacement puts its new bytes where the old ones were.
enum class replace_how { direct, rename, in_place };

} // namespace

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
        for (const int descriptor : {old_file, old_kept, folder, temporary_folder != folder ? temporary_folder : -1}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }

    replace_how how = replace_how::direct;
    // The folder that holds the file's name, and the name in it, as a
    // lookup found them; the folder as messages show it.
    int folder = -1;
    std::string name;
    std::string folder_shown;
    bool had_old = false;
    struct stat old {};
    // The old file, open for writing (and reading, for a copy in place).
    int old_file = -1;
    // Where a copy in place keeps its new content meanwhile (folder itself
    // where that is beside the output), and its old.
    int temporary_folder = -1;
    std::string temporary_folder_path;
    int kept_folder = -1;
    std::string kept_folder_path;
    int old_kept = -1;
    // The new file has no name yet.
    bool unnamed = false;
    std::string waiting;
    pending_file* pending = nullptr;
    // Where a failure was, for the message.
    fault_place fault = fault_place::output;
    std::string fault_folder;
    std::vector<std::uint8_t> buffer;
};

namespace {

constexpr std::string_view hidden_prefix = ".romblk-";
// A copy in place's two contents say which is which, for whoever finds
// them after a SIGKILL.
constexpr std::string_view new_prefix = ".romblk-new-";
constexpr std::string_view old_prefix = ".romblk-old-";
constexpr std::size_t hidden_random = 6;
constexpr std::size_t copy_piece = std::size_t{1} << 16;

// A short name that no other run picks: the same length whatever the
// output's name, so that no name the system takes is too long for it.
void make_hidden_name(hidden_name& name, std::string_view prefix)
{
    static_assert(old_prefix.size() + hidden_random < std::tuple_size_v<hidden_name>);
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mix = (static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL) ^
                        static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40U);
    std::memcpy(name.data(), prefix.data(), prefix.size());
    for (std::size_t i = 0; i < hidden_random; ++i) {
        name[prefix.size() + i] = letters[mix % 64];
        mix /= 64;
        mix ^= mix << 13U;
    }
    name[prefix.size() + hidden_random] = '\0';
}

// Whether a new file made without a name can be given one: through
// /proc, or with the capability that links a descriptor itself.
bool can_name_unnamed_files()
{
    return faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0 || geteuid() == 0;
}

// Gives an unnamed file a name in folder; false with errno set.
bool name_unnamed(int descriptor, int folder, const char* name)
{
    std::array<char, 40> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", descriptor);
    if (linkat(AT_FDCWD, path.data(), folder, name, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    const int error = errno;
#ifdef AT_EMPTY_PATH
    if (linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0) {
        return true;
    }
#endif
    errno = error;
    return false;
}

// Names an unnamed file under a new hidden name of the slot's, tried again
// where another run took the name; false with errno set.
bool name_hidden(int descriptor, int folder, hidden_name& name, std::string_view prefix)
{
    for (int attempt = 0;; ++attempt) {
        make_hidden_name(name, prefix);
        if (name_unnamed(descriptor, folder, name.data())) {
            return true;
        }
        if (errno != EEXIST || attempt == 100) {
            return false;
        }
    }
}

// A new file in folder under a hidden name, tried again where another run
// took the name; -1 with errno set.
int create_hidden(int folder, int access, mode_t mode, hidden_name& name, std::string_view prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        make_hidden_name(name, prefix);
        const int descriptor = openat(folder, name.data(), O_CREAT | O_EXCL | access | O_CLOEXEC, mode);
        if (descriptor >= 0) {
            return above_standard(descriptor);
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// A new file in folder, made as open(..., mode) makes it: without a name
// where the system can, else under the slot's hidden name. -1 with errno.
int create_new_file(int folder, int access, mode_t mode, std::string_view prefix, pending_file& pending, bool& unnamed)
{
#ifdef O_TMPFILE
    if (can_name_unnamed_files()) {
        const int descriptor = openat(folder, ".", O_TMPFILE | access | O_CLOEXEC, mode);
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
    const signals_held hold;
    const int descriptor = create_hidden(folder, access, mode, pending.hidden, prefix);
    if (descriptor >= 0) {
        set_step(&pending, hidden_new_file);
    }
    return descriptor;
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

pending_file* slot_in(int folder, const std::string& name)
{
    pending_file* const pending = take_slot();
    if (pending == nullptr || name.size() >= pending->target.size()) {
        errno = pending == nullptr ? ENFILE : ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(pending->target.data(), name.c_str(), name.size() + 1);
    pending->step = no_step;
    pending->folder = folder;
    return pending;
}

void release_slot(replacement::state& st)
{
    const signals_held hold;
    undo_pending(*st.pending);
    st.pending->folder = -1;
    st.pending = nullptr;
}

// Notes a failure of a temporary file in folder; false with errno kept.
bool temporary_fault(replacement::state& st, fault_place where, const std::string& folder)
{
    const int error = errno;
    st.fault = where;
    st.fault_folder = folder;
    errno = error;
    return false;
}

// The new content for a copy in place, a file of the user's alone: in
// TMPDIR where it is a folder, else /tmp (a TMPDIR gone is no reason to
// refuse a file that can be written), else beside the output.
bool open_for_copy(replacement::state& st, file& out)
{
    // The old content is kept before the copy: a file this user may write
    // but not read is not copied into.
    if ((fcntl(st.old_file, F_GETFL) & O_ACCMODE) != O_RDWR) {
        errno = EACCES;
        return false;
    }
    st.buffer.resize(copy_piece);
    const char* const tmpdir = std::getenv("TMPDIR");
    int first_error = 0;
    std::string first_folder;
    for (const char* const folder : {tmpdir, "/tmp"}) {
        if (folder != nullptr && *folder != '\0' && st.temporary_folder < 0) {
            st.temporary_folder = above_standard(open(folder, folder_flags));
            st.temporary_folder_path = folder;
            if (first_folder.empty()) {
                first_error = errno;
                first_folder = folder;
            }
        }
    }
    for (int beside = 0; beside < 2; ++beside) {
        if (beside == 1) {
            if (st.folder < 0) {
                break;
            }
            if (st.temporary_folder >= 0) {
                ::close(st.temporary_folder);
            }
            st.temporary_folder = st.folder;
            st.temporary_folder_path = st.folder_shown;
        }
        if (st.temporary_folder < 0) {
            continue;
        }
        st.pending = slot_in(st.temporary_folder, "");
        if (st.pending == nullptr) {
            return false;
        }
        const int descriptor = create_new_file(st.temporary_folder, O_RDWR, 0600, new_prefix, *st.pending, st.unnamed);
        if (descriptor >= 0) {
            st.how = replace_how::in_place;
            out = file(descriptor);
            return true;
        }
        if (beside == 0) {
            first_error = errno;
            first_folder = st.temporary_folder_path;
        }
        release_slot(st);
    }
    errno = first_error != 0 ? first_error : ENOENT;
    return temporary_fault(st, fault_place::temporary_made, first_folder);
}

// The new file beside the old one, to be renamed over it; or, where it
// could not be the old one in all but its bytes, a copy in place.
bool open_beside(replacement::state& st, file& out)
{
    const bool plain = !st.had_old || (st.old.st_nlink == 1 && !has_extended_attributes(st.old_file));
    if (plain) {
        st.pending = slot_in(st.folder, st.name);
        if (st.pending == nullptr) {
            return false;
        }
        const int descriptor = create_new_file(st.folder, O_WRONLY, 0666, hidden_prefix, *st.pending, st.unnamed);
        if (descriptor >= 0 && (!st.had_old || make_like(descriptor, st.old))) {
            st.how = replace_how::rename;
            out = file(descriptor);
            return true;
        }
        const int error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        release_slot(st);
        // A folder this user may not write still lets a file be written in place.
        if (!st.had_old || (descriptor < 0 && error != EACCES && error != EPERM && error != EROFS)) {
            errno = error;
            return false;
        }
    }
    return open_for_copy(st, out);
}

// The old file as the lookup found it: read and written where it is a
// regular file, for a copy in place may keep its content first.
int open_old(int folder, const std::string& name, const struct stat& entry, int follow)
{
    const int flags = O_CLOEXEC | O_NOCTTY | follow;
    if (S_ISREG(entry.st_mode)) {
        const int both = openat(folder, name.c_str(), O_RDWR | flags);
        if (both >= 0 || errno != EACCES) {
            return above_standard(both);
        }
    }
    return above_standard(openat(folder, name.c_str(), O_WRONLY | flags));
}

// An existing output just opened: a device, a FIFO or a pipe is written
// directly (true), a regular file becomes the old file to replace (false).
bool written_directly(replacement::state& st, int descriptor, const struct stat& opened, file& out)
{
    if (!S_ISREG(opened.st_mode)) {
        st.how = replace_how::direct;
        out = file(descriptor);
        return true;
    }
    st.had_old = true;
    st.old = opened;
    st.old_file = descriptor;
    return false;
}

// A file the system's own link led to, such as /dev/fd/3: its folder is
// not known, so a regular one is copied in place.
bool open_through_system_link(replacement::state& st, const posix::found_name& found, file& out)
{
    struct stat target {};
    if (fstatat(found.folder, found.name.c_str(), &target, 0) != 0) {
        return false;
    }
    const int descriptor = open_old(found.folder, found.name, target, 0);
    struct stat opened_file {};
    if (descriptor < 0 || fstat(descriptor, &opened_file) != 0) {
        return false;
    }
    return written_directly(st, descriptor, opened_file, out) || open_for_copy(st, out);
}

// The found name's folder as a descriptor of the replacement's own, which
// the signal handler's steps name it by.
int held_folder(posix::found_name& found)
{
    if (found.folder == AT_FDCWD) {
        return above_standard(open(".", folder_flags));
    }
    return std::exchange(found.folder, -1);
}

bool open_replacement(replacement::state& st, const fs::path& name, file& out)
{
    const std::string path = name.string();
    st.folder_shown = name.has_parent_path() ? name.parent_path().string() : ".";
    // Another process may swap a name between the look and the open: then
    // the name is looked up again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        posix::found_name found;
        if (!posix::find_name(path, found)) {
            return false;
        }
        if (found.folder_itself) {
            errno = EISDIR;
            return false;
        }
        if (found.system_link) {
            return open_through_system_link(st, found, out);
        }
        struct stat entry {};
        if (fstatat(found.folder, found.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            if (found.through_link) {
                // A dangling link's target is for whoever made it to choose.
                return false;
            }
            st.folder = held_folder(found);
            st.name = found.name;
            return st.folder >= 0 && open_beside(st, out);
        }
        if (S_ISDIR(entry.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (S_ISLNK(entry.st_mode)) {
            continue;
        }
        const int descriptor = open_old(found.folder, found.name, entry, O_NOFOLLOW);
        if (descriptor < 0) {
            if (errno == ENOENT || errno == ELOOP) {
                continue;
            }
            return false;
        }
        struct stat opened_file {};
        if (fstat(descriptor, &opened_file) != 0 || opened_file.st_ino != entry.st_ino ||
            opened_file.st_dev != entry.st_dev) {
            ::close(descriptor);
            continue;
        }
        if (written_directly(st, descriptor, opened_file, out)) {
            return true;
        }
        st.folder = held_folder(found);
        st.name = found.name;
        return st.folder >= 0 && open_beside(st, out);
    }
    errno = EAGAIN;
    return false;
}

// Copies the whole of from into to from its start, and cuts to there;
// where a held ending signal waits, stops at the next piece. False with
// errno set (EINTR for a signal).
bool copy_whole(int from, int to, std::span<std::uint8_t> piece, bool stop_for_signals)
{
    if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) {
        return false;
    }
    off_t total = 0;
    for (;;) {
        if (stop_for_signals && ending_signal_waits()) {
            errno = EINTR;
            return false;
        }
        const std::ptrdiff_t got = system::read_some(from, piece.data(), piece.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!system::write_all(to, piece.data(), static_cast<std::size_t>(got))) {
            return false;
        }
        total += got;
    }
    return ftruncate(to, total) == 0;
}

// The new content named where the copy's temporary is (without a name,
// it would be lost with a SIGKILL mid-copy); where that folder has gone,
// a copy of it beside the output.
bool name_new_content(replacement::state& st, int descriptor, int& copy)
{
    pending_file& pending = *st.pending;
    if (st.unnamed) {
        const signals_held hold;
        if (name_hidden(descriptor, st.temporary_folder, pending.hidden, new_prefix)) {
            set_step(&pending, hidden_new_file);
            st.unnamed = false;
            return true;
        }
    } else {
        struct stat named {};
        struct stat mine {};
        if (fstatat(st.temporary_folder, pending.hidden.data(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            fstat(descriptor, &mine) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) {
            return true;
        }
    }
    const int error = errno;
    if (st.folder < 0) {
        errno = error;
        return temporary_fault(st, fault_place::temporary_made, st.temporary_folder_path);
    }
    hidden_name beside{};
    {
        const signals_held hold;
        copy = create_hidden(st.folder, O_RDWR, 0600, beside, new_prefix);
        if (copy < 0) {
            errno = error;
            return temporary_fault(st, fault_place::temporary_made, st.temporary_folder_path);
        }
        set_step(&pending, no_step);
        pending.hidden = beside;
        pending.folder = st.folder;
        set_step(&pending, hidden_new_file);
    }
    if (!copy_whole(descriptor, copy, st.buffer, false) || fdatasync(copy) != 0) {
        ::close(copy);
        return temporary_fault(st, fault_place::temporary_written, st.folder_shown);
    }
    if (st.temporary_folder != st.folder) {
        ::close(st.temporary_folder);
    }
    st.temporary_folder = st.folder;
    st.temporary_folder_path = st.folder_shown;
    return true;
}

// The old content kept, named, before a byte of the old file changes: in
// the new content's folder, else beside the output.
bool keep_old_content(replacement::state& st)
{
    pending_file& pending = *st.pending;
    int first_error = 0;
    for (const int folder : {st.temporary_folder, st.folder}) {
        if (folder < 0 || st.old_kept >= 0) {
            continue;
        }
        const signals_held hold;
        st.old_kept = create_hidden(folder, O_RDWR, 0600, pending.backup, old_prefix);
        if (st.old_kept < 0) {
            first_error = first_error != 0 ? first_error : errno;
            continue;
        }
        st.kept_folder = folder;
        st.kept_folder_path = folder == st.temporary_folder ? st.temporary_folder_path : st.folder_shown;
        pending.kept_folder = st.kept_folder;
        pending.old_kept = st.old_kept;
        pending.old_file = st.old_file;
        pending.old_mode = st.old.st_mode & 07777;
        set_step(&pending, old_content_kept);
    }
    if (st.old_kept < 0) {
        errno = first_error;
        return temporary_fault(st, fault_place::temporary_made, st.temporary_folder_path);
    }
    if (!copy_whole(st.old_file, st.old_kept, st.buffer, false) || fdatasync(st.old_kept) != 0) {
        return temporary_fault(st, fault_place::temporary_written, st.kept_folder_path);
    }
    return true;
}

} // namespace

replacement::replacement() = default;
replacement::replacement(replacement&& other) noexcept = default;
replacement& replacement::operator=(replacement&& other) noexcept = default;
replacement::~replacement() = default;

replacement::replacement(const fs::path& name, std::string_view waiting) : state_(std::make_unique<state>())
{
    undo_pending_files_on_signals();
    state_->waiting = waiting;
    if (!open_replacement(*state_, name, file_)) {
        const int error = errno;
        where_ = state_->fault;
        temporary_folder_ = state_->fault_folder;
        file_ = file(-1, error);
        state_.reset();
        return;
    }
    if (state_->how == replace_how::in_place) {
        temporary_folder_ = state_->temporary_folder_path;
    }
}

bool replacement::writes_to_temporary() const
{
    return state_ && state_->how == replace_how::in_place;
}

bool replacement::copies_in_place() const
{
    return writes_to_temporary();
}

bool replacement::prepare()
{
    if (!state_) {
        return true;
    }
    state& st = *state_;
    if (st.how == replace_how::direct) {
        return file_.close() || failed(file_.error());
    }
    // The new bytes on the disk before they take the old ones' place, so
    // that a crash leaves the old file or the new one, never an empty one.
    if (fdatasync(file_.descriptor_) != 0) {
        return failed(errno, st.how == replace_how::in_place ? fault_place::temporary_written : fault_place::output);
    }
    if (st.how == replace_how::in_place) {
        // Two runs copying into one file take turns, so that it ends as
        // one run's whole output.
        if (!posix::lock(st.old_file, LOCK_EX, st.waiting)) {
            return failed(errno);
        }
        int copy = -1;
        const bool named = name_new_content(st, file_.descriptor_, copy);
        if (copy >= 0) {
            file_ = file(copy);
        }
        temporary_folder_ = st.temporary_folder_path;
        if (!named || !keep_old_content(st)) {
            const int error = errno;
            temporary_folder_ = st.fault_folder;
            return failed(error, st.fault);
        }
        return true;
    }
    if (st.unnamed) {
        const signals_held hold;
        if (!name_hidden(file_.descriptor_, st.folder, st.pending->hidden, hidden_prefix)) {
            return failed(errno);
        }
        set_step(st.pending, hidden_new_file);
        st.unnamed = false;
    }
    return file_.close() || failed(file_.error());
}

bool replacement::take_place()
{
    if (!state_) {
        return true;
    }
    state& st = *state_;
    if (st.how == replace_how::direct) {
        return true;
    }
    pending_file& pending = *st.pending;
    const signals_held hold;
    if (st.how == replace_how::in_place) {
        set_step(&pending, copying);
        bool copied = copy_whole(file_.descriptor_, st.old_file, st.buffer, true) && fdatasync(st.old_file) == 0;
        // Only root's writes leave set-user-ID and set-group-ID in place.
        if (copied && (st.old.st_mode & 06000) != 0) {
            copied = fchmod(st.old_file, st.old.st_mode & 01777) == 0;
        }
        // The new content is read whole: its descriptor is free for the
        // close's own report, as on NFS, while the file stays open for a
        // put back.
        if (copied) {
            static_cast<void>(file_.close());
            const int again = fcntl(st.old_file, F_DUPFD_CLOEXEC, 3);
            copied = again >= 0 && ::close(again) == 0;
        }
        if (copied) {
            return true;
        }
        const int error = errno;
        put_back();
        // A signal that came is let through when the hold ends, and ends
        // the run as it would have; the old file is whole again by then.
        return failed(error);
    }
    const char* const hidden = pending.hidden.data();
    const char* const target = pending.target.data();
    if (!st.had_old) {
        // A file another run made meanwhile is replaced, as open would empty it.
        if (renameat(st.folder, hidden, st.folder, target) != 0) {
            return failed(errno);
        }
        set_step(&pending, new_name_made);
        return true;
    }
    if (exchange_names(st.folder, hidden, target) == 0) {
        set_step(&pending, exchanged);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return failed(errno);
    }
    // Without exchange the old file keeps a second name until every
    // output is in place, where the file system has hard links.
    make_hidden_name(pending.backup, hidden_prefix);
    if (linkat(st.folder, target, st.folder, pending.backup.data(), 0) == 0) {
        set_step(&pending, backup_linked);
        if (renameat(st.folder, hidden, st.folder, target) != 0) {
            return failed(errno);
        }
        set_step(&pending, backup_renamed);
        return true;
    }
    if (renameat(st.folder, hidden, st.folder, target) != 0) {
        return failed(errno);
    }
    set_step(&pending, no_step);
    return true;
}

bool replacement::put_back()
{
    if (!state_ || state_->pending == nullptr) {
        return true;
    }
    state& st = *state_;
    pending_file& pending = *st.pending;
    const signals_held hold;
    if (pending.step != copying) {
        undo_pending(pending);
        return true;
    }
    const bool restored = restore_old_content(pending, st.buffer.data(), st.buffer.size());
    if (!restored) {
        // Neither content is lost: both stay, named, for the user.
        kept_old_ = st.kept_folder_path + "/" + pending.backup.data();
        kept_new_ = st.temporary_folder_path + "/" + pending.hidden.data();
    }
    set_step(&pending, no_step);
    return restored;
}

void replacement::settle()
{
    if (!state_ || state_->pending == nullptr) {
        return;
    }
    state& st = *state_;
    pending_file& pending = *st.pending;
    const signals_held hold;
    // What is left under a hidden name: the old file, or a copy's contents.
    if (pending.step == exchanged || pending.step == hidden_new_file) {
        unlinkat(pending.folder, pending.hidden.data(), 0);
    } else if (pending.step == backup_renamed) {
        unlinkat(pending.folder, pending.backup.data(), 0);
    } else if (pending.step == copying) {
        unlinkat(pending.folder, pending.hidden.data(), 0);
        unlinkat(pending.kept_folder, pending.backup.data(), 0);
    }
    pending.step = no_step;
}

} // namespace romblk::host
