// SPDX-License-Identifier: MIT
// What both programs need of the host system: the command line, the
// standard streams, messages, and open files with what the programs ask of
// them. One implementation a system: host_posix.cpp or host_windows.cpp.
// romblk-dump's replaced outputs are replace.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace romblk::host {

class replacement;

// A command-line argument: the path it names, and the bytes that messages
// show for it (as given on POSIX, UTF-8 on Windows).
struct argument {
    std::filesystem::path path;
    std::string shown;
};

// The argument made of the shown bytes of arg from from on, as in -xFILE.
argument argument_tail(const argument& arg, std::size_t from);

// The program itself, on the arguments after its name; gives the exit
// status. Each program defines both; the host's entry point (entry_posix.cpp
// or entry_windows.cpp) calls program once the process is ready, and gives
// unready_status where it could not be readied.
int program(std::span<const argument> args);
extern const int unready_status;

// For the entry point: readies the process before any file is opened.
// Descriptors 0, 1 and 2 are open (on the root directory where they were
// closed, which reads as no file and takes no writes); a broken pipe or a
// file-size limit is an error to handle, not a signal that kills. False if
// a gap could not be filled.
bool prepare_process();
// The arguments after the program's name, as the entry point has them.
std::vector<argument> arguments(int argc, const char* const* argv);
#ifdef _WIN32
std::vector<argument> arguments(int argc, const wchar_t* const* argv);
#endif

// Writes a message to standard error; a failure loses the message alone.
void write_message(std::string_view text);

// The system's words for an error number, as strerror gives them.
std::string reason(int error);
// Whether an error number says that the reader of a pipe has gone.
bool is_broken_pipe(int error);

// What names a file whatever name or link leads to it.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    // A regular file, which can be truncated and replaced; else a device,
    // a pipe or a FIFO, written as it is.
    bool regular = false;
    bool directory = false;
    // A character device, such as /dev/null or a terminal.
    bool character_device = false;

    [[nodiscard]] bool same_as(const file_identity& other) const
    {
        return device == other.device && index == other.index;
    }
};

// What a file holds, as its file system dates it: its size, and when its
// content and its state last changed, each as the system counts time
// (seconds and nanoseconds, or 100 ns ticks and none). A file read twice
// read the same bytes both times where its version stayed the same.
struct file_version {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t modified_part = 0;
    std::int64_t changed = 0;
    std::int64_t changed_part = 0;
    bool operator==(const file_version&) const = default;
};

// The file a path leads to, through links; none where it does not exist.
std::optional<file_identity> identity_of(const std::filesystem::path& path);
// The file open on a standard descriptor (0, 1 or 2).
std::optional<file_identity> identity_of_standard(int descriptor);
// Whether two paths that lead to no file yet would make the same one.
bool same_new_file(const std::filesystem::path& a, const std::filesystem::path& b);

inline constexpr int standard_output_descriptor = 1;
inline constexpr int standard_error_descriptor = 2;

// An open file, closed when it goes out of scope. Each operation says
// whether it worked (read its count, or -1), and where it did not, error()
// says why, as a file that did not open does.
class file {
public:
    file() = default;
    explicit file(int descriptor, int error = 0) : descriptor_(descriptor), error_(error) {}
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    // A file whose identity is known from its opening.
    file(int descriptor, const file_identity& identity) : descriptor_(descriptor), identity_(identity) {}
    file(file&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), error_(std::exchange(other.error_, 0)),
          identity_(std::exchange(other.identity_, std::nullopt))
    {
    }
    file& operator=(file&& other) noexcept
    {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
            error_ = std::exchange(other.error_, 0);
            identity_ = std::exchange(other.identity_, std::nullopt);
        }
        return *this;
    }
    ~file() { close(); }

    [[nodiscard]] bool is_open() const { return descriptor_ >= 0; }
    // Why the file did not open, or why its last read, write or close failed.
    [[nodiscard]] int error() const { return error_; }
    // Reads up to size bytes; the count read, 0 at the end, -1 on an error.
    std::ptrdiff_t read(std::uint8_t* data, std::size_t size);
    // Writes all size bytes; false on an error.
    bool write(const std::uint8_t* data, std::size_t size);
    // Closes the file; false if the close reported an error.
    bool close();
    [[nodiscard]] std::optional<file_identity> identity() const;
    // Whether this is the same file as the one at path.
    [[nodiscard]] bool is(const std::filesystem::path& path) const;
    // Whether this is the same file as the one on a standard descriptor.
    [[nodiscard]] bool is_standard(int descriptor) const;
    // Reads from the start again; false on an error.
    bool rewind();
    // The file's version now; none on an error.
    [[nodiscard]] std::optional<file_version> version() const;
    // Waits for a writer's lock to go, and keeps others from taking one
    // while this file is read: a shared lock on a regular file, where its
    // file system has locks. A wait first says waiting on standard error.
    bool lock_for_reading(std::string_view waiting);
    // Takes a regular file for this run alone and empties it. The lock is
    // exclusive, where the file system has locks; a wait for another
    // holder first says waiting on standard error. Devices and FIFOs are
    // neither locked nor emptied.
    bool lock_and_empty(std::string_view waiting);

private:
    friend class replacement;

    int descriptor_ = -1;
    int error_ = 0;
    std::optional<file_identity> identity_;
};

// Opens an existing file for reading raw bytes; a directory does not open.
file open_for_reading(const std::filesystem::path& path);
// Opens a file for writing raw bytes, created where it is missing, emptied
// only by file::lock_and_empty; a dangling link does not open.
file open_for_writing(const std::filesystem::path& path);
// Standard input and output as files of their own, for a file named "-".
file standard_input();
file standard_output();
// A new file that nobody else can open and that is gone once closed.
file temporary_file();
// Makes a folder where none is, as mkdir does with the umask; a folder
// already there will do. Links on the way are followed as
// open_for_writing follows them. False, with error the reason.
bool make_folder(const std::filesystem::path& path, int& error);

} // namespace romblk::host
