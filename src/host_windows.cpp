// SPDX-License-Identifier: MIT
// The host on Windows: wide names, CRT descriptors over Win32 handles, file
// indexes for identities, and the console for messages.
#include "host.h"

#include "host_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace romblk::host {

namespace {

namespace fs = std::filesystem;

using system::largest_call;

// A UTF-16 string as UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int wide = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), size, nullptr, nullptr);
    return out;
}

// UTF-8 text as UTF-16, for the console.
std::wstring to_utf16(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int narrow = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, out.data(), size);
    return out;
}

std::optional<file_identity> identity_of_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD type = GetFileType(handle);
    file_identity identity;
    identity.character_device = type == FILE_TYPE_CHAR;
    if (type != FILE_TYPE_DISK) {
        // Consoles, NUL and pipes have no file index: the handle's value
        // tells them apart well enough for a same-file check.
        identity.index = reinterpret_cast<std::uintptr_t>(handle);
        identity.device = ~std::uint64_t{0} - type;
        return identity;
    }
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return std::nullopt;
    }
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow;
    identity.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = !identity.directory;
    return identity;
}

HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

file opened(int descriptor)
{
    return descriptor >= 0 ? file(descriptor) : file(-1, errno);
}

int binary_copy_of(int descriptor)
{
    const int copy = _dup(descriptor);
    if (copy >= 0) {
        _setmode(copy, _O_BINARY);
    }
    return copy;
}

// What the console's control handler must undo of unfinished
// replacements: fixed in size, written before each step it undoes. The
// new file itself is marked for deletion until it is committed, so that
// the system removes it whatever ends the process.
enum pending_step : LONG { no_step = 0, hidden_new_file, new_name_made, backup_kept };

struct pending_file {
    volatile LONG used = 0;
    volatile LONG step = no_step;
    std::array<wchar_t, 32768> hidden{};
    std::array<wchar_t, 32768> backup{};
    std::array<wchar_t, 32768> target{};
};
constexpr std::size_t pending_slots = 4;
std::array<pending_file, pending_slots> pending_files;

void undo(pending_file& pending)
{
    switch (pending.step) {
    case hidden_new_file:
        DeleteFileW(pending.hidden.data());
        break;
    case new_name_made:
        DeleteFileW(pending.target.data());
        break;
    case backup_kept:
        MoveFileExW(pending.backup.data(), pending.target.data(), MOVEFILE_REPLACE_EXISTING);
        break;
    default:
        break;
    }
    pending.step = no_step;
}

// Ctrl-C, Ctrl-Break, closing the console, logging off, shutting down:
// the unfinished replacements are undone, then the process ends as an
// interrupted one does.
BOOL WINAPI undo_on_console_event(DWORD)
{
    for (pending_file& pending : pending_files) {
        if (pending.used != 0) {
            undo(pending);
        }
    }
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

int error_number(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EACCES;
    }
}

bool copy_name(std::array<wchar_t, 32768>& to, const std::wstring& name)
{
    if (name.size() >= to.size()) {
        return false;
    }
    std::copy(name.begin(), name.end(), to.begin());
    to[name.size()] = L'\0';
    return true;
}

// A hidden name beside target that no other run picks.
std::wstring hidden_beside(const fs::path& folder, const wchar_t* kind)
{
    static_cast<void>(kind);
    std::wstring name(MAX_PATH + 1, L'\0');
    if (GetTempFileNameW(folder.c_str(), kind, 0, name.data()) == 0) {
        return {};
    }
    name.resize(std::wcslen(name.c_str()));
    return name;
}

} // namespace

std::vector<argument> arguments(int argc, const wchar_t* const* argv)
{
    std::vector<argument> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back({fs::path(argv[i]), to_utf8(argv[i])});
    }
    return args;
}

argument argument_tail(const argument& arg, std::size_t from)
{
    // Shown as UTF-8, the name's own encoding here.
    const std::string rest = arg.shown.substr(from);
    return {fs::path(std::u8string(rest.begin(), rest.end())), rest};
}

bool prepare_process()
{
    return true;
}

void write_message(std::string_view text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode) != 0) {
        // A console shows UTF-16; as bytes, a name outside its code page would be garbled.
        const std::wstring wide = to_utf16(text);
        DWORD written = 0;
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Raw bytes through the handle: no CRT text mode turns LF into CR LF.
    while (!text.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min(text.size(), largest_call));
        if (WriteFile(err, text.data(), size, &written, nullptr) == 0 || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

// Opened for no access and shared every way, so that a file another
// process holds open, as cmd holds a redirection, is still identified.
std::optional<file_identity> identity_of(const fs::path& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    auto identity = identity_of_handle(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<file_identity> identity_of_standard(int descriptor)
{
    const DWORD which = descriptor == 0 ? STD_INPUT_HANDLE : descriptor == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    return identity_of_handle(GetStdHandle(which));
}

// Windows names are the same file whatever their letters' case.
bool same_new_file(const fs::path& a, const fs::path& b)
{
    std::error_code ignored;
    return _wcsicmp(fs::weakly_canonical(a, ignored).c_str(), fs::weakly_canonical(b, ignored).c_str()) == 0;
}

file standard_input()
{
    return opened(binary_copy_of(0));
}

file standard_output()
{
    return opened(binary_copy_of(1));
}

file temporary_file()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    std::wstring name(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size() || GetTempFileNameW(folder.c_str(), L"rbd", 0, name.data()) == 0) {
        return file(-1, ENOENT);
    }
    return opened(_wopen(name.c_str(), _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT));
}

file open_for_reading(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file(-1, EISDIR);
    }
    return opened(_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

// Denying others write access keeps a second writer out while this one runs.
file open_for_writing(const fs::path& path)
{
    int descriptor = -1;
    const errno_t error = _wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYWR, _S_IREAD | _S_IWRITE);
    return descriptor >= 0 ? file(descriptor) : file(-1, error);
}

std::optional<file_identity> file::identity() const
{
    return is_open() ? identity_of_handle(handle_of(descriptor_)) : std::nullopt;
}

bool file::rewind()
{
    if (_lseeki64(descriptor_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// The writer's share mode keeps a second writer out; a reader is not held back.
bool file::lock_for_reading(std::string_view)
{
    return true;
}

bool file::lock_and_empty(std::string_view)
{
    if (GetFileType(handle_of(descriptor_)) != FILE_TYPE_DISK) {
        return true;
    }
    if (_chsize_s(descriptor_, 0) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

struct replacement::state {
    state() = default;
    state(const state&) = delete;
    state& operator=(const state&) = delete;
    ~state()
    {
        if (pending != nullptr) {
            undo(*pending);
            pending->step = no_step;
            pending->used = 0;
        }
    }

    bool direct = false;
    bool had_old = false;
    pending_file* pending = nullptr;
};

namespace {

// A regular file is written as a hidden new file beside it, marked for
// deletion until prepare; anything else is written directly.
int open_replacement(replacement::state& st, const fs::path& name, file& out)
{
    if (name.empty()) {
        return ENOENT;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    st.had_old = attributes != INVALID_FILE_ATTRIBUTES;
    if (st.had_old && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    if (st.had_old && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    const auto identity = identity_of(name);
    if (identity && !identity->regular) {
        st.direct = true;
        out = opened(_wopen(name.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT));
        return out.is_open() ? 0 : out.error();
    }
    static const bool handler_set = SetConsoleCtrlHandler(undo_on_console_event, TRUE) != 0;
    static_cast<void>(handler_set);
    pending_file* const pending = [] {
        for (pending_file& slot : pending_files) {
            if (InterlockedCompareExchange(&slot.used, 1, 0) == 0) {
                return &slot;
            }
        }
        return static_cast<pending_file*>(nullptr);
    }();
    if (pending == nullptr) {
        return ENFILE;
    }
    st.pending = pending;
    std::error_code failed;
    const fs::path target = fs::absolute(name, failed);
    fs::path folder = target.parent_path();
    const std::wstring hidden = hidden_beside(folder, L"rbd");
    const std::wstring backup = st.had_old ? hidden_beside(folder, L"rbo") : std::wstring();
    if (hidden.empty() || (st.had_old && backup.empty())) {
        return GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_DIRECTORY ? ENOENT : EACCES;
    }
    // ReplaceFileW makes the backup name itself.
    if (st.had_old) {
        DeleteFileW(backup.c_str());
    }
    if (!copy_name(pending->hidden, hidden) || !copy_name(pending->backup, backup) ||
        !copy_name(pending->target, target.wstring())) {
        DeleteFileW(hidden.c_str());
        return ENAMETOOLONG;
    }
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const HANDLE handle = CreateFileW(hidden.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, TRUNCATE_EXISTING,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = error_number(GetLastError());
        DeleteFileW(hidden.c_str());
        return error;
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return EMFILE;
    }
    out = file(descriptor);
    return 0;
}

} // namespace

replacement::replacement() = default;
replacement::replacement(replacement&& other) noexcept = default;
replacement& replacement::operator=(replacement&& other) noexcept = default;
replacement::~replacement() = default;

replacement::replacement(const fs::path& name) : state_(std::make_unique<state>())
{
    const int error = open_replacement(*state_, name, file_);
    if (error != 0) {
        file_ = file(-1, error);
        state_.reset();
    }
}

bool replacement::copies_in_place() const
{
    return false;
}

// The new bytes on the disk, the new file closed under its hidden name.
int replacement::prepare()
{
    if (!state_) {
        return 0;
    }
    if (state_->direct) {
        return file_.close() ? 0 : file_.error();
    }
    const HANDLE handle = handle_of(file_.descriptor_);
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (FlushFileBuffers(handle) == 0 ||
        SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep) == 0) {
        return error_number(GetLastError());
    }
    state_->pending->step = hidden_new_file;
    return file_.close() ? 0 : file_.error();
}

// ReplaceFileW keeps the old file's security descriptor and attributes on
// the new one, and the old file under the backup name until settle.
int replacement::take_place()
{
    if (!state_ || state_->direct) {
        return 0;
    }
    pending_file& pending = *state_->pending;
    if (!state_->had_old) {
        if (MoveFileExW(pending.hidden.data(), pending.target.data(), MOVEFILE_REPLACE_EXISTING) == 0) {
            return error_number(GetLastError());
        }
        pending.step = new_name_made;
        return 0;
    }
    if (ReplaceFileW(pending.target.data(), pending.hidden.data(), pending.backup.data(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) == 0) {
        return error_number(GetLastError());
    }
    SetFileAttributesW(pending.target.data(), GetFileAttributesW(pending.target.data()) & ~FILE_ATTRIBUTE_HIDDEN);
    pending.step = backup_kept;
    return 0;
}

void replacement::put_back()
{
    if (state_ && state_->pending != nullptr) {
        undo(*state_->pending);
    }
}

void replacement::settle()
{
    if (!state_ || state_->pending == nullptr) {
        return;
    }
    pending_file& pending = *state_->pending;
    if (pending.step == backup_kept) {
        DeleteFileW(pending.backup.data());
    }
    pending.step = no_step;
}

void replacement::keep_new_content() {}

std::ptrdiff_t system::read_some(int descriptor, std::uint8_t* data, std::size_t size)
{
    return _read(descriptor, data, static_cast<unsigned>(std::min(size, largest_call)));
}

std::ptrdiff_t system::write_some(int descriptor, const std::uint8_t* data, std::size_t size)
{
    return _write(descriptor, data, static_cast<unsigned>(std::min(size, largest_call)));
}

bool system::close_descriptor(int descriptor)
{
    return _close(descriptor) == 0;
}

} // namespace romblk::host
