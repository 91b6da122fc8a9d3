// SPDX-License-Identifier: MIT
// The host on Windows: wide names, CRT descriptors over Win32 handles, file
// indexes for identities, and the console for messages; the replacement of
// an output is replace_windows.cpp's.
#include "host_windows.h"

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
    // Both conversion calls fail for a length of zero, so an empty text has to return before them.
    if (text.empty()) {
        return {};
    }
    const int wide = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and the string gets exactly the bytes the second call writes.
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
    // GetStdHandle gives null where the process has no such stream, and a failed open gives
    // INVALID_HANDLE_VALUE: neither has an identity.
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
        // A volume serial number has 32 bits, so values counted down from the top of 64 bits never
        // meet one. A pipe (type 3) gets 0xFFFFFFFFFFFFFFFC, a character device (type 2) the value
        // one higher.
        identity.device = ~std::uint64_t{0} - type;
        return identity;
    }
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return std::nullopt;
    }
    identity.device = info.dwVolumeSerialNumber;
    // The file index comes in two 32-bit halves: high 1 and low 2 make 0x100000002. It is unique
    // only within its volume, which is why device is filled in too.
    identity.index = (std::uint64_t{info.nFileIndexHigh} << 32U) | info.nFileIndexLow;
    identity.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = !identity.directory;
    return identity;
}

// Reads errno for a negative descriptor, so the call that made the descriptor must be the last one
// to have touched errno.
file opened(int descriptor)
{
    return descriptor >= 0 ? file(descriptor) : file(-1, errno);
}

// A duplicate can be closed without closing the standard descriptor itself. Binary mode keeps the
// CRT from translating line ends and from taking Ctrl-Z as the end of the input. _setmode runs
// only on success, so the errno of a failed _dup reaches opened.
int binary_copy_of(int descriptor)
{
    const int copy = _dup(descriptor);
    if (copy >= 0) {
        _setmode(copy, _O_BINARY);
    }
    return copy;
}

} // namespace

// The handle still belongs to the descriptor: it is released through _close, not by CloseHandle.
HANDLE windows::handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

int windows::error_number(DWORD error)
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
    // A code without a case of its own is reported as EACCES, so a new distinction in the messages
    // needs a new case here.
    default:
        return EACCES;
    }
}

std::wstring windows::long_name(const fs::path& name)
{
    std::error_code failed;
    std::wstring whole = fs::absolute(name, failed).make_preferred().wstring();
    // MAX_PATH is 260, so a whole name of up to 247 characters goes out as given and one of 248
    // gets the prefix. That is the limit for creating a folder, which is lower than the one for a
    // file. A name that already has the prefix must not get a second one.
    if (failed || whole.size() < MAX_PATH - 12 || whole.starts_with(L"\\\\?\\")) {
        return name.wstring();
    }
    if (whole.starts_with(L"\\\\")) {
        // A network name needs its own form: \\server\share\a becomes \\?\UNC\server\share\a, its
        // two leading backslashes dropped. After the prefix the system no longer turns slashes
        // round or resolves relative parts, hence the absolute, preferred form above.
        return L"\\\\?\\UNC\\" + whole.substr(2);
    }
    return L"\\\\?\\" + whole;
}

namespace {
using windows::handle_of;
using windows::long_name;
} // namespace

std::vector<argument> arguments(int argc, const wchar_t* const* argv)
{
    std::vector<argument> args;
    // Starts at 1 to leave out the program's own name. Each argument is kept twice, as the native
    // path for opening and as UTF-8 for messages.
    for (int i = 1; i < argc; ++i) {
        args.push_back({fs::path(argv[i]), to_utf8(argv[i])});
    }
    return args;
}

// Here from counts UTF-8 bytes of shown, not UTF-16 units of the path, and must fall between
// characters. With "of=a.img" and 3 the tail is "a.img". A value past the end makes substr throw.
argument argument_tail(const argument& arg, std::size_t from)
{
    // Shown as UTF-8, the name's own encoding here.
    const std::string rest = arg.shown.substr(from);
    // The u8string makes the path decode the bytes as UTF-8; from a plain string it would use the
    // process's code page.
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
    // GetConsoleMode succeeds only on a console, so it tells one from a redirection to a file or
    // pipe.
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
        // A write may take only part of the text, and the loop goes on with the rest. Stopping at
        // zero bytes written keeps it from running forever; a failure is dropped, as there is
        // nowhere left to report it.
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
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, and so could not be
    // identified.
    const HANDLE handle =
        CreateFileW(long_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    // Asks for the Win32 standard handle rather than the one under the CRT descriptor. Any number
    // other than 0 or 1 means standard error.
    const DWORD which = descriptor == 0 ? STD_INPUT_HANDLE : descriptor == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    return identity_of_handle(GetStdHandle(which));
}

// Windows names are the same file whatever their letters' case.
bool same_new_file(const fs::path& a, const fs::path& b)
{
    std::error_code ignored;
    // Works on names because a file not yet made has no index to compare; weakly_canonical accepts
    // a path whose last parts do not exist.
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
    // GetTempPathW returns the size it needs when the buffer is too small, hence the check against
    // folder.size(). With 0 as its number, GetTempFileNameW picks an unused name and creates the
    // file.
    if (length == 0 || length > folder.size() || GetTempFileNameW(folder.c_str(), L"rbd", 0, name.data()) == 0) {
        return file(-1, ENOENT);
    }
    // The file exists by now, so _O_CREAT is not needed. _O_TEMPORARY has it deleted when its last
    // descriptor is closed.
    return opened(_wopen(name.c_str(), _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT));
}

file open_for_reading(const fs::path& path)
{
    const std::wstring name = long_name(path);
    // Opening a folder would fail with a plain EACCES; asking first gives the message its real
    // reason. A name without attributes goes on to _wopen, which sets errno.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file(-1, EISDIR);
    }
    return opened(_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

// Denying others write access keeps a second writer out while this one runs.
file open_for_writing(const fs::path& path)
{
    int descriptor = -1;
    // There is no _O_TRUNC: an existing file keeps its bytes until lock_and_empty cuts it. The
    // error comes from the return value, not from errno.
    const errno_t error = _wsopen_s(&descriptor, long_name(path).c_str(),
                                    _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYWR, _S_IREAD | _S_IWRITE);
    return descriptor >= 0 ? file(descriptor) : file(-1, error);
}

bool make_folder(const fs::path& path, int& error)
{
    const std::wstring name = long_name(path);
    if (CreateDirectoryW(name.c_str(), nullptr) != 0) {
        return true;
    }
    // Must be read before GetFileAttributesW, which may replace the last error.
    const DWORD failure = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A folder that is already there counts as success, even if another process made it a
        // moment ago. Only the last part of the path is created, so a missing parent ends as
        // ENOENT.
        return true;
    }
    // Something has the name and is no folder, hence ENOTDIR rather than EEXIST.
    error = failure == ERROR_ALREADY_EXISTS ? ENOTDIR : windows::error_number(failure);
    return false;
}

std::optional<file_identity> file::identity() const
{
    return is_open() ? identity_of_handle(handle_of(descriptor_)) : std::nullopt;
}

std::optional<file_version> file::version() const
{
    FILE_BASIC_INFO dates{};
    LARGE_INTEGER size{};
    // FileBasicInfo is asked for because it holds ChangeTime, which GetFileInformationByHandle
    // does not give. ChangeTime also moves when only the file's attributes change.
    if (!is_open() || GetFileInformationByHandleEx(handle_of(descriptor_), FileBasicInfo, &dates, sizeof dates) == 0 ||
        GetFileSizeEx(handle_of(descriptor_), &size) == 0) {
        return std::nullopt;
    }
    // The dates count 100 ns ticks.
    return file_version{static_cast<std::uint64_t>(size.QuadPart), dates.LastWriteTime.QuadPart, 0,
                        dates.ChangeTime.QuadPart, 0};
}

bool file::rewind()
{
    // The call returns the new position, so anything but 0 is a failure, such as the -1 for an
    // invalid descriptor.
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
    // Consoles, NUL and pipes have no length to cut, so they succeed untouched. No lock is taken
    // here: the share mode chosen in open_for_writing already does that work.
    if (GetFileType(handle_of(descriptor_)) != FILE_TYPE_DISK) {
        return true;
    }
    if (_chsize_s(descriptor_, 0) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

std::ptrdiff_t system::read_some(int descriptor, std::uint8_t* data, std::size_t size)
{
    // _read takes an unsigned count but returns an int, so a larger request is cut: 3,000,000,000
    // bytes are asked for as 2,147,483,647. The caller goes on from the count returned.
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
