// SPDX-License-Identifier: MIT
// The programs' one host-specific place: POSIX descriptors and signals, or
// Win32 wide names and the console.
#include "host.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace romblk::host {

namespace {

// The most bytes handed to one system call, within what every host takes.
constexpr std::size_t largest_call = INT_MAX;

#ifdef _WIN32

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

// One read of at most largest_call bytes; negative on an error.
std::ptrdiff_t read_some(int descriptor, std::uint8_t* data, std::size_t size)
{
    return _read(descriptor, data, static_cast<unsigned>(std::min(size, largest_call)));
}

// One write of at most largest_call bytes; negative on an error.
std::ptrdiff_t write_some(int descriptor, const std::uint8_t* data, std::size_t size)
{
    return _write(descriptor, data, static_cast<unsigned>(std::min(size, largest_call)));
}

// Closes a descriptor; false if the close reported an error.
bool close_descriptor(int descriptor)
{
    return _close(descriptor) == 0;
}

#else

// One read of at most largest_call bytes, again when a signal interrupts
// it; negative on an error.
std::ptrdiff_t read_some(int descriptor, std::uint8_t* data, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, data, std::min(size, largest_call));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// One write of at most largest_call bytes, again when a signal interrupts
// it; negative on an error.
std::ptrdiff_t write_some(int descriptor, const std::uint8_t* data, std::size_t size)
{
    for (;;) {
        const ssize_t written = ::write(descriptor, data, std::min(size, largest_call));
        if (written >= 0 || errno != EINTR) {
            return written;
        }
    }
}

// Closes a descriptor; false if the close reported an error. Linux frees
// the descriptor even then, so it is never tried again.
bool close_descriptor(int descriptor)
{
    return ::close(descriptor) == 0;
}

#endif

// Writes all size bytes; false on the first failed write.
bool write_all(int descriptor, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::ptrdiff_t written = write_some(descriptor, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

#ifdef _WIN32

std::vector<argument> arguments(int argc, const wchar_t* const* argv)
{
    std::vector<argument> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back({std::filesystem::path(argv[i]), to_utf8(argv[i])});
    }
    return args;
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


namespace {

int binary_copy_of(int descriptor)
{
    const int copy = _dup(descriptor);
    if (copy >= 0) {
        _setmode(copy, _O_BINARY);
    }
    return copy;
}

} // namespace

file standard_input()
{
    return file(binary_copy_of(0));
}

file standard_output()
{
    return file(binary_copy_of(1));
}

file temporary_file()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    std::wstring name(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size() || GetTempFileNameW(folder.c_str(), L"rbd", 0, name.data()) == 0) {
        return {};
    }
    return file(_wopen(name.c_str(), _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT));
}

bool file::rewind()
{
    return _lseeki64(descriptor_, 0, SEEK_SET) == 0;
}

namespace {

// The volume serial number and file index that name an open file.
bool identity_of(int descriptor, BY_HANDLE_FILE_INFORMATION& info)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

int open_descriptor_for_reading(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -1;
    }
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// Denying others write access keeps a second writer out while this one runs.
int open_descriptor_for_writing(const std::filesystem::path& path)
{
    int descriptor = -1;
    _wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
              _S_IREAD | _S_IWRITE);
    return descriptor;
}

} // namespace

bool file::is(const std::filesystem::path& path) const
{
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    if (!is_open() || !identity_of(descriptor_, mine)) {
        return false;
    }
    const int other = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    const bool same = other >= 0 && identity_of(other, theirs) && same_identity(mine, theirs);
    if (other >= 0) {
        _close(other);
    }
    return same;
}

bool file::is_descriptor(int descriptor) const
{
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    return is_open() && identity_of(descriptor_, mine) && identity_of(descriptor, theirs) &&
           same_identity(mine, theirs);
}

bool file::empty()
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    return GetFileType(handle) != FILE_TYPE_DISK || _chsize_s(descriptor_, 0) == 0;
}

#else

std::vector<argument> arguments(int argc, const char* const* argv)
{
    std::vector<argument> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back({std::filesystem::path(argv[i]), argv[i]});
    }
    return args;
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
    write_all(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

bool same_identity(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

} // namespace

file standard_input()
{
    return file(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
}

file standard_output()
{
    return file(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
}

file temporary_file()
{
    const char* const tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        return file(above_standard(unnamed));
    }
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = folder + "/romblk-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        unlink(name.c_str());
    }
    return file(above_standard(named));
}

bool file::rewind()
{
    return lseek(descriptor_, 0, SEEK_SET) == 0;
}

namespace {

// POSIX lets a directory be opened; it is no file to read.
int open_descriptor_for_reading(const std::filesystem::path& path)
{
    const int descriptor = above_standard(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (descriptor >= 0 && (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// An existing file is opened through any links, as it is; a new one is
// created with O_EXCL, which refuses a dangling link, since whoever made it
// would choose where the file goes. The first open fails where the second
// one's file was made meanwhile by another run: then the first is tried again.
int open_descriptor_for_writing(const std::filesystem::path& path)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int existing = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing >= 0 || errno != ENOENT) {
            return above_standard(existing);
        }
        const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0 || errno != EEXIST) {
            return above_standard(created);
        }
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return -1;
        }
    }
    return -1;
}

} // namespace

bool file::is(const std::filesystem::path& path) const
{
    struct stat mine {};
    struct stat theirs {};
    return is_open() && fstat(descriptor_, &mine) == 0 && stat(path.c_str(), &theirs) == 0 &&
           same_identity(mine, theirs);
}

bool file::is_descriptor(int descriptor) const
{
    struct stat mine {};
    struct stat theirs {};
    return is_open() && fstat(descriptor_, &mine) == 0 && fstat(descriptor, &theirs) == 0 &&
           same_identity(mine, theirs);
}

bool file::empty()
{
    // Two runs in one folder take turns, so that the file ends as one run's
    // whole image; a file system without locks goes on without one.
    while (flock(descriptor_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
                return false;
            }
            break;
        }
    }
    struct stat info {};
    if (fstat(descriptor_, &info) != 0) {
        return false;
    }
    // Devices and FIFOs have nothing to truncate.
    return !S_ISREG(info.st_mode) || ftruncate(descriptor_, 0) == 0;
}

#endif

file open_for_reading(const std::filesystem::path& path)
{
    return file(open_descriptor_for_reading(path));
}

file open_for_writing(const std::filesystem::path& path)
{
    return file(open_descriptor_for_writing(path));
}

std::ptrdiff_t file::read(std::uint8_t* data, std::size_t size)
{
    return read_some(descriptor_, data, size);
}

bool file::write(const std::uint8_t* data, std::size_t size)
{
    return write_all(descriptor_, data, size);
}

bool file::close()
{
    return descriptor_ < 0 || close_descriptor(std::exchange(descriptor_, -1));
}

void write_message(const char* format, std::string_view name)
{
    const std::string shown(name);
    const int size = std::snprintf(nullptr, 0, format, shown.c_str());
    if (size <= 0) {
        return;
    }
    std::string line(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, shown.c_str());
    line.pop_back();
    write_message(line);
}

byte_buffer::byte_buffer(std::size_t size)
{
    constexpr std::size_t page = 4096;
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + page);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.get());
    bytes_ = {storage_.get() + ((page - at % page) % page), size};
}

std::size_t file_source::read(std::uint8_t* data, std::size_t size)
{
    const std::ptrdiff_t got = file_.read(data, size);
    if (got < 0) {
        failed_ = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

void file_sink::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        if (fill_ == buffer_.size()) {
            drain();
        }
        const std::size_t part = std::min(size, buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, data, part);
        fill_ += part;
        data += part;
        size -= part;
    }
}

bool file_sink::close()
{
    drain();
    const bool closed = file_.close();
    return !failed_ && closed;
}

void file_sink::drain()
{
    if (!failed_ && fill_ > 0) {
        failed_ = !file_.write(buffer_.data(), fill_);
    }
    fill_ = 0;
}

void spool::write(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t memory_limit = std::size_t{1} << 20;
    if (failed_) {
        return;
    }
    if (!overflow_.is_open() && memory_.size() + size <= memory_limit) {
        memory_.append(reinterpret_cast<const char*>(data), size);
        return;
    }
    if (!overflow_.is_open()) {
        overflow_ = temporary_file();
    }
    failed_ = !overflow_.is_open() || !overflow_.write(data, size);
}

bool spool::copy_to(byte_sink& out)
{
    out.write(reinterpret_cast<const std::uint8_t*>(memory_.data()), memory_.size());
    if (failed_ || !overflow_.is_open()) {
        return !failed_;
    }
    if (!overflow_.rewind()) {
        return false;
    }
    std::array<std::uint8_t, 1U << 16U> chunk;
    for (;;) {
        const std::ptrdiff_t got = overflow_.read(chunk.data(), chunk.size());
        if (got <= 0) {
            return got == 0;
        }
        out.write(chunk.data(), static_cast<std::size_t>(got));
    }
}

} // namespace romblk::host
