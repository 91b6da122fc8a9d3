// SPDX-License-Identifier: MIT
// The driver's one host-specific place: POSIX descriptors and signals, or
// Win32 wide names and the console.
#include "driver_host.h"

#include <algorithm>
#include <climits>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

void prepare_process() {}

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

file open_for_reading(const std::filesystem::path& path)
{
    return file(_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

file create_for_writing(const std::filesystem::path& path)
{
    return file(_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE));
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

void prepare_process()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor: this one.
            const int filled = open("/dev/null", O_RDWR);
            if (filled > 2) {
                ::close(filled);
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void write_message(std::string_view text)
{
    write_all(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

file open_for_reading(const std::filesystem::path& path)
{
    return file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

file create_for_writing(const std::filesystem::path& path)
{
    return file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

#endif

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

} // namespace romblk::host
