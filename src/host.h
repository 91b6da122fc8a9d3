// SPDX-License-Identifier: MIT
// What both programs need of the host system, POSIX or Win32: the command
// line, the standard streams, descriptors for their files, and the byte
// sources and sinks over them.
#pragma once

#include "byte_io.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
// open (on the root directory where they were closed, which reads as no
// file and takes no writes), and a broken pipe or a file-size limit an
// error to handle, not a signal that kills. False if a gap could not be filled.
bool prepare_process();

// Writes a message to standard error; a failure loses the message alone.
void write_message(std::string_view text);
// Writes a message with name in place of the format's one %s.
void write_message(const char* format, std::string_view name);

// An open file descriptor, closed when it goes out of scope.
class file {
public:
    file() = default;
    explicit file(int descriptor) : descriptor_(descriptor) {}
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    file(file&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    file& operator=(file&& other) noexcept
    {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    ~file() { close(); }

    [[nodiscard]] bool is_open() const { return descriptor_ >= 0; }
    // Reads up to size bytes; the count read, 0 at the end, -1 on an error.
    std::ptrdiff_t read(std::uint8_t* data, std::size_t size);
    // Writes all size bytes; false on an error.
    bool write(const std::uint8_t* data, std::size_t size);
    // Closes the file; false if the close reported an error.
    bool close();
    // Whether this is the same file as the one at path.
    [[nodiscard]] bool is(const std::filesystem::path& path) const;
    // Whether this is the same file as the one open on descriptor.
    [[nodiscard]] bool is_descriptor(int descriptor) const;
    [[nodiscard]] bool is_same_file(const file& other) const { return is_descriptor(other.descriptor_); }
    // Reads from the start again; false on an error.
    bool rewind();
    // Takes the file for this run alone (an exclusive lock, waiting for a
    // holder, where the file system has locks) and empties it; false on an error.
    bool empty();

private:
    int descriptor_ = -1;
};

// Opens an existing file for reading raw bytes; a directory does not open.
file open_for_reading(const std::filesystem::path& path);
// Opens a file for writing raw bytes, created where it is missing, emptied
// only by file::empty; a dangling link does not open.
file open_for_writing(const std::filesystem::path& path);
// Standard input and output as files of their own, for a file named "-".
file standard_input();
file standard_output();
// A new file that nobody else can open and that is gone once closed.
file temporary_file();

// A buffer got before any file is written, so that a failed allocation
// leaves every file as it was; on a page boundary, where the kernel copies
// a read or a write fastest. Left uninitialised, so that a small run
// touches only the pages it fills.
class byte_buffer {
public:
    explicit byte_buffer(std::size_t size);
    [[nodiscard]] std::span<std::uint8_t> bytes() const { return bytes_; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::span<std::uint8_t> bytes_;
};

// An open file read as a byte source; remembers a read error for the
// program to report once the bytes read before it have been used.
class file_source final : public byte_source {
public:
    explicit file_source(file& from) : file_(from) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    [[nodiscard]] bool failed() const override { return failed_; }

private:
    file& file_;
    bool failed_ = false;
};

// A file written through a large buffer of the caller's: writes of 1 MiB
// cost the kernel clearly less than 64 KiB ones.
class file_sink final : public byte_sink {
public:
    file_sink(file& to, std::span<std::uint8_t> buffer) : file_(to), buffer_(buffer) {}
    void write(const std::uint8_t* data, std::size_t size) override;
    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close();

private:
    // Writes the buffer out; after a failure nothing more is tried.
    void drain();

    file& file_;
    std::span<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
    bool failed_ = false;
};

// Output held until it can be written in its place: in memory up to a
// limit, past that in a temporary file, so that memory stays fixed.
class spool final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override;
    // Writes everything held to out; false if the temporary file failed.
    bool copy_to(byte_sink& out);

private:
    std::string memory_;
    file overflow_;
    bool failed_ = false;
};

// Standard error as a byte sink, each write a message of its own.
class message_sink final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        write_message({reinterpret_cast<const char*>(data), size});
    }
};

} // namespace romblk::host
