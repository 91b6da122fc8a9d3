// SPDX-License-Identifier: MIT
// The driver's one host-specific place: POSIX descriptors and signals, or
// Win32 wide names and the console.
#include "driver_host.h"

#include <algorithm>
#include <climits>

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
#endif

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
        // A console shows UTF-16; written as bytes, a name outside the code page would be garbled.
        const std::wstring wide = to_utf16(text);
        DWORD written = 0;
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (WriteFile(err, text.data(), static_cast<DWORD>(std::min(text.size(), largest_call)), &written, nullptr) ==
                0 ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

std::ptrdiff_t file::read(std::uint8_t* data, std::size_t size)
{
    return _read(descriptor_, data, static_cast<unsigned>(std::min(size, largest_call)));
}

bool file::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const int written = _write(descriptor_, data, static_cast<unsigned>(std::min(size, largest_call)));
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool file::close()
{
    if (descriptor_ < 0) {
        return true;
    }
    return _close(std::exchange(descriptor_, -1)) == 0;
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
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), std::min(text.size(), largest_call));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::ptrdiff_t file::read(std::uint8_t* data, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor_, data, std::min(size, largest_call));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool file::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, std::min(size, largest_call));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool file::close()
{
    if (descriptor_ < 0) {
        return true;
    }
    // Linux frees the descriptor even when close fails; never retry it.
    return ::close(std::exchange(descriptor_, -1)) == 0;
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

file& file::operator=(file&& other) noexcept
{
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

} // namespace romblk::host
