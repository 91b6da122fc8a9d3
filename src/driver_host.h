// SPDX-License-Identifier: MIT
// What the driver needs of the host system, POSIX or Win32: the command
// line, the standard streams, descriptors for the two files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace romblk::host {

// A command-line argument: the path it names, and the bytes that messages
// show for it (as given on POSIX, UTF-8 on Windows).
struct argument {
    std::filesystem::path path;
    std::string shown;
};

// The arguments after the program's name.
std::vector<argument> arguments(int argc, const char* const* argv);
#ifdef _WIN32
std::vector<argument> arguments(int argc, const wchar_t* const* argv);
#endif

// Readies the process before any file is opened: descriptors 0, 1 and 2
// open (on /dev/null where they were closed) so that no file takes them,
// and a broken pipe an error to handle, not a signal that kills.
void prepare_process();

// Writes a message to standard error; a failure loses the message alone.
void write_message(std::string_view text);

// An open file descriptor, closed when it goes out of scope.
class file {
public:
    file() = default;
    explicit file(int descriptor) : descriptor_(descriptor) {}
    // Made in place where it is used, and never moved.
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file() { close(); }

    [[nodiscard]] bool is_open() const { return descriptor_ >= 0; }
    // Reads up to size bytes; the count read, 0 at the end, -1 on an error.
    std::ptrdiff_t read(std::uint8_t* data, std::size_t size);
    // Writes all size bytes; false on an error.
    bool write(const std::uint8_t* data, std::size_t size);
    // Closes the file; false if the close reported an error.
    bool close();

private:
    int descriptor_ = -1;
};

// Opens an existing file for reading raw bytes.
file open_for_reading(const std::filesystem::path& path);
// Creates or truncates a file for writing raw bytes.
file create_for_writing(const std::filesystem::path& path);

} // namespace romblk::host
