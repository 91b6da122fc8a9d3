// SPDX-License-Identifier: MIT
// The replacement on Windows: a hidden new file beside the output, marked
// for deletion until it is committed, put in place by ReplaceFileW, or
// copied into a file of several links with its old content kept; a console
// control handler undoes whatever step a run had reached.
#include "replace.h"

#include "host_windows.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace romblk::host {

namespace {

namespace fs = std::filesystem;
using windows::error_number;
using windows::handle_of;
using windows::long_name;

// What the console's control handler must undo of unfinished
// replacements: fixed in size, written before each step it undoes, under
// steps_lock, which the handler takes too, so that it never sees a step
// half taken. The new file itself is marked for deletion until it is
// committed, so that the system removes it whatever ends the process.
enum pending_step : LONG {
    no_step = 0,
    // The new file under its hidden name: remove it.
    hidden_new_file,
    // A new file where there was none: remove it.
    new_name_made,
    // The old file under the backup name, the new one in its place: put
    // the old one back.
    backup_kept,
    // A copy in place's new content under the hidden name and its old
    // content under the backup name: remove both.
    old_content_kept,
    // The old file being overwritten, or overwritten: put the old content
    // back, then remove both names.
    copying,
};

constexpr std::size_t longest_name = 32768;

struct pending_file {
    volatile LONG used = 0;
    volatile LONG step = no_step;
    std::array<wchar_t, longest_name> hidden{};
    std::array<wchar_t, longest_name> backup{};
    std::array<wchar_t, longest_name> target{};
    // A copy in place's old file, open for reading and writing, and its
    // new content's file, which stays open until the end.
    HANDLE old_file = INVALID_HANDLE_VALUE;
    HANDLE new_file = INVALID_HANDLE_VALUE;
};
constexpr std::size_t pending_slots = most_replacements;
std::array<pending_file, pending_slots> pending_files;
SRWLOCK steps_lock = SRWLOCK_INIT;

// Holds the control handler back while a step is taken and written down.
class steps_held {
public:
    steps_held() { AcquireSRWLockExclusive(&steps_lock); }
    steps_held(const steps_held&) = delete;
    steps_held& operator=(const steps_held&) = delete;
    ~steps_held() { ReleaseSRWLockExclusive(&steps_lock); }
};

constexpr DWORD copy_piece = 1U << 16U;

// Copies the whole of from into to from its start and cuts to there, on
// the disk; each piece under steps_lock where asked, so that the handler
// may come between two pieces.
bool copy_whole(HANDLE from, HANDLE to, bool piece_by_piece)
{
    LARGE_INTEGER start{};
    if (SetFilePointerEx(from, start, nullptr, FILE_BEGIN) == 0 ||
        SetFilePointerEx(to, start, nullptr, FILE_BEGIN) == 0) {
        return false;
    }
    std::array<std::uint8_t, copy_piece> piece;
    for (;;) {
        if (piece_by_piece) {
            AcquireSRWLockExclusive(&steps_lock);
        }
        DWORD got = 0;
        bool done = false;
        bool worked = ReadFile(from, piece.data(), copy_piece, &got, nullptr) != 0;
        if (worked && got == 0) {
            done = true;
        } else if (worked) {
            DWORD written = 0;
            worked = WriteFile(to, piece.data(), got, &written, nullptr) != 0 && written == got;
        }
        if (piece_by_piece) {
            ReleaseSRWLockExclusive(&steps_lock);
        }
        if (!worked) {
            return false;
        }
        if (done) {
            break;
        }
    }
    return SetEndOfFile(to) != 0 && FlushFileBuffers(to) != 0;
}

// The new file's name removed: at once where it is closed, else once it is.
void remove_new_file(pending_file& pending)
{
    if (pending.new_file == INVALID_HANDLE_VALUE) {
        DeleteFileW(pending.hidden.data());
        return;
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(pending.new_file, FileDispositionInfo, &gone, sizeof gone);
}

// A copy in place undone: the old content back from its kept copy, then
// both names removed; where that fails, both stay for the user.
bool restore_old_content(pending_file& pending)
{
    const HANDLE kept =
        CreateFileW(pending.backup.data(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (kept == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool restored = copy_whole(kept, pending.old_file, false);
    CloseHandle(kept);
    if (restored) {
        remove_new_file(pending);
        DeleteFileW(pending.backup.data());
    }
    return restored;
}

void undo(pending_file& pending)
{
    switch (pending.step) {
    case hidden_new_file:
        remove_new_file(pending);
        break;
    case new_name_made:
        DeleteFileW(pending.target.data());
        break;
    case backup_kept:
        MoveFileExW(pending.backup.data(), pending.target.data(), MOVEFILE_REPLACE_EXISTING);
        break;
    case old_content_kept:
        remove_new_file(pending);
        DeleteFileW(pending.backup.data());
        break;
    case copying:
        restore_old_content(pending);
        break;
    default:
        break;
    }
    pending.step = no_step;
}

// Ctrl-C, Ctrl-Break, closing the console, logging off, shutting down:
// the unfinished replacements are undone, then the process ends as an
// interrupted one does, the lock still held so that no step follows.
BOOL WINAPI undo_on_console_event(DWORD)
{
    AcquireSRWLockExclusive(&steps_lock);
    for (pending_file& pending : pending_files) {
        if (pending.used != 0) {
            undo(pending);
        }
    }
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

bool copy_name(std::array<wchar_t, longest_name>& to, const std::wstring& name)
{
    if (name.size() >= to.size()) {
        return false;
    }
    std::copy(name.begin(), name.end(), to.begin());
    to[name.size()] = L'\0';
    return true;
}

// A hidden name in folder that no other run picks: kind, six letters, and
// .tmp, as temporary files are named here.
std::wstring hidden_name(const std::wstring& folder, std::wstring_view kind)
{
    static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t mix = (static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ULL) ^
                        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40U);
    std::wstring name = folder + L"\\" + std::wstring(kind);
    for (int i = 0; i < 6; ++i) {
        name += letters[mix % 64];
        mix /= 64;
        mix ^= mix << 13U;
    }
    return name + L".tmp";
}

// A new hidden file in folder; INVALID_HANDLE_VALUE where none could be made.
HANDLE create_hidden(const std::wstring& folder, std::wstring_view kind, DWORD access, std::wstring& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = hidden_name(folder, kind);
        const HANDLE handle = CreateFileW(name.c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// How many names the file has, or 0 where that cannot be told.
DWORD links_of(const std::wstring& target)
{
    const HANDLE handle = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD links = GetFileInformationByHandle(handle, &info) != 0 ? info.nNumberOfLinks : 0;
    CloseHandle(handle);
    return links;
}

pending_file* take_slot()
{
    for (pending_file& slot : pending_files) {
        if (InterlockedCompareExchange(&slot.used, 1, 0) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

struct replacement::state {
    state() = default;
    state(const state&) = delete;
    state& operator=(const state&) = delete;
    ~state()
    {
        if (pending != nullptr) {
            const steps_held hold;
            undo(*pending);
            pending->old_file = INVALID_HANDLE_VALUE;
            pending->new_file = INVALID_HANDLE_VALUE;
            pending->used = 0;
        }
        if (old_file != INVALID_HANDLE_VALUE) {
            CloseHandle(old_file);
        }
    }

    bool direct = false;
    bool had_old = false;
    // A file of several names: copied into in place, which keeps them all.
    bool in_place = false;
    HANDLE old_file = INVALID_HANDLE_VALUE;
    std::string waiting;
    std::string folder_shown;
    pending_file* pending = nullptr;
};

namespace {

// A regular file is written as a hidden new file beside it, marked for
// deletion until prepare; anything else is written directly. errno-like
// error numbers, 0 where it opened.
int open_replacement(replacement::state& st, const fs::path& name, file& out)
{
    if (name.empty()) {
        return ENOENT;
    }
    std::error_code failed;
    const std::wstring target = long_name(fs::absolute(name, failed));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    st.had_old = attributes != INVALID_FILE_ATTRIBUTES;
    if (st.had_old && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    if (st.had_old && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    const auto identity = identity_of(target);
    if (identity && !identity->regular) {
        st.direct = true;
        out = file(_wopen(target.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT));
        return out.is_open() ? 0 : errno;
    }
    st.in_place = st.had_old && links_of(target) > 1;
    static const bool handler_set = SetConsoleCtrlHandler(undo_on_console_event, TRUE) != 0;
    static_cast<void>(handler_set);
    st.pending = take_slot();
    if (st.pending == nullptr) {
        return ENFILE;
    }
    pending_file& pending = *st.pending;
    const std::wstring folder = fs::path(target).parent_path().wstring();
    std::wstring hidden;
    const HANDLE handle = create_hidden(folder, L".romblk-", GENERIC_READ | GENERIC_WRITE | DELETE, hidden);
    if (handle == INVALID_HANDLE_VALUE) {
        return error_number(GetLastError());
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    if (!copy_name(pending.hidden, hidden) || !copy_name(pending.target, target)) {
        CloseHandle(handle);
        return ENAMETOOLONG;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return EMFILE;
    }
    out = file(descriptor);
    return 0;
}

// The old file taken for this run alone: no other writer shares it, and
// another run's hold is waited for, once said so.
int take_old_file(replacement::state& st)
{
    bool said = false;
    for (;;) {
        st.old_file = CreateFileW(st.pending->target.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (st.old_file != INVALID_HANDLE_VALUE) {
            return 0;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            return error_number(GetLastError());
        }
        if (!said) {
            write_message(st.waiting);
            said = true;
        }
        Sleep(100);
    }
}

// The old content kept under a hidden name of its own beside the file,
// before a byte of it changes.
int keep_old_content(replacement::state& st)
{
    pending_file& pending = *st.pending;
    const std::wstring folder = fs::path(pending.target.data()).parent_path().wstring();
    std::wstring backup;
    const HANDLE kept = create_hidden(folder, L".romblk-old-", GENERIC_READ | GENERIC_WRITE, backup);
    if (kept == INVALID_HANDLE_VALUE) {
        return error_number(GetLastError());
    }
    {
        const steps_held hold;
        copy_name(pending.backup, backup);
        pending.old_file = st.old_file;
        pending.step = old_content_kept;
    }
    const bool copied = copy_whole(st.old_file, kept, false);
    const DWORD why = GetLastError();
    CloseHandle(kept);
    return copied ? 0 : error_number(why);
}

} // namespace

replacement::replacement() = default;
replacement::replacement(replacement&& other) noexcept = default;
replacement& replacement::operator=(replacement&& other) noexcept = default;
replacement::~replacement() = default;

replacement::replacement(const fs::path& name, std::string_view waiting) : state_(std::make_unique<state>())
{
    state_->waiting = waiting;
    state_->folder_shown = name.has_parent_path() ? name.parent_path().string() : ".";
    if (const int error = open_replacement(*state_, name, file_)) {
        file_ = file(-1, error);
        state_.reset();
    }
}

bool replacement::writes_to_temporary() const
{
    return false;
}

bool replacement::copies_in_place() const
{
    return state_ && state_->in_place;
}

// The new bytes on the disk, the new file closed under its hidden name, or
// for a copy in place kept open and named, beside the old content's copy.
bool replacement::prepare()
{
    if (!state_) {
        return true;
    }
    state& st = *state_;
    if (st.direct) {
        return file_.close() || failed(file_.error());
    }
    const HANDLE handle = handle_of(file_.descriptor_);
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (FlushFileBuffers(handle) == 0 ||
        SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep) == 0) {
        return failed(error_number(GetLastError()));
    }
    {
        const steps_held hold;
        st.pending->new_file = st.in_place ? handle : INVALID_HANDLE_VALUE;
        st.pending->step = hidden_new_file;
    }
    if (st.in_place) {
        if (const int error = take_old_file(st)) {
            return failed(error);
        }
        if (const int error = keep_old_content(st)) {
            return failed(error);
        }
        return true;
    }
    std::wstring backup;
    if (st.had_old) {
        // ReplaceFileW makes the backup name itself.
        const HANDLE made = create_hidden(fs::path(st.pending->target.data()).parent_path().wstring(), L".romblk-",
                                          GENERIC_WRITE, backup);
        if (made == INVALID_HANDLE_VALUE) {
            return failed(error_number(GetLastError()));
        }
        CloseHandle(made);
        DeleteFileW(backup.c_str());
        copy_name(st.pending->backup, backup);
    }
    return file_.close() || failed(file_.error());
}

// ReplaceFileW keeps the old file's security descriptor and attributes on
// the new one, and the old file under the backup name until settle.
bool replacement::take_place()
{
    if (!state_ || state_->direct) {
        return true;
    }
    state& st = *state_;
    pending_file& pending = *st.pending;
    if (st.in_place) {
        {
            const steps_held hold;
            pending.step = copying;
        }
        if (copy_whole(handle_of(file_.descriptor_), st.old_file, true)) {
            return true;
        }
        const int error = error_number(GetLastError());
        put_back();
        return failed(error);
    }
    const steps_held hold;
    if (!st.had_old) {
        if (MoveFileExW(pending.hidden.data(), pending.target.data(), MOVEFILE_REPLACE_EXISTING) == 0) {
            return failed(error_number(GetLastError()));
        }
        pending.step = new_name_made;
        // The hidden name's attribute was for the new file alone.
        SetFileAttributesW(pending.target.data(), GetFileAttributesW(pending.target.data()) & ~FILE_ATTRIBUTE_HIDDEN);
        return true;
    }
    if (ReplaceFileW(pending.target.data(), pending.hidden.data(), pending.backup.data(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) == 0) {
        return failed(error_number(GetLastError()));
    }
    pending.step = backup_kept;
    return true;
}

bool replacement::put_back()
{
    if (!state_ || state_->pending == nullptr) {
        return true;
    }
    pending_file& pending = *state_->pending;
    const steps_held hold;
    if (pending.step != copying) {
        undo(pending);
        return true;
    }
    const bool restored = restore_old_content(pending);
    if (!restored) {
        kept_old_ = fs::path(pending.backup.data()).string();
        kept_new_ = fs::path(pending.hidden.data()).string();
    }
    pending.step = no_step;
    return restored;
}

void replacement::settle()
{
    if (!state_ || state_->pending == nullptr) {
        return;
    }
    pending_file& pending = *state_->pending;
    const steps_held hold;
    if (pending.step == backup_kept) {
        DeleteFileW(pending.backup.data());
    } else if (pending.step == copying) {
        DeleteFileW(pending.backup.data());
        remove_new_file(pending);
    }
    pending.step = no_step;
}

} // namespace romblk::host
