// SPDX-License-Identifier: MIT
#pragma once

#include "image_format.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace romblk_test {

// A fresh directory to run the program in, removed afterwards.
class temp_dir {
public:
    temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct program_run {
    int status = -1;
    std::string out;
    std::string err;
    // Peak resident size of the process, in KiB.
    long max_rss_kib = 0;
};

// The command that runs the program under test: ROMBLK_COMMAND from the
// environment (words split at spaces, e.g. "wine64 romblk.exe"), else the built binary.
std::vector<std::string> program_command();
// Whether the program under test is a Windows build.
bool testing_windows_build();
// Whether the program under test is the binary alone, not wrapped in another
// program such as valgrind or wine.
bool testing_bare_binary();
// Whether the program under test was built with the sanitizers.
bool sanitized_build();
// Whether a run's peak memory is romblk's own: a bare binary without sanitizers.
bool peak_memory_is_romblks();

// How the standard streams of a run are set up, beyond the usual.
struct run_setup {
    // Descriptors among 0, 1 and 2 that the program starts with closed.
    std::vector<int> closed;
    // Standard error is a pipe whose reader goes away after the first line.
    bool stderr_pipe_closed_after_one_line = false;
    // Standard input from this file instead of /dev/null.
    std::filesystem::path input;
    // Standard output into this existing file (such as /dev/full) instead of the captured one.
    std::filesystem::path output;
};

// A run that starts with the given standard descriptors closed.
inline run_setup with_closed(std::vector<int> descriptors)
{
    run_setup setup;
    setup.closed = std::move(descriptors);
    return setup;
}

// Runs command + args with dir as the current directory and no standard input.
program_run run_in(const std::filesystem::path& dir, std::vector<std::string> command,
                   const std::vector<std::string>& args, const run_setup& setup = {});
// Runs the program under test.
program_run run_romblk(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const run_setup& setup = {});
// The command that runs romblk-dump: the one beside the program under test,
// under the same wrapper.
std::vector<std::string> dump_command();
// Runs romblk-dump.
program_run run_dump(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const run_setup& setup = {});
// Whether a program of that name is on the PATH.
bool on_path(const std::string& program);

std::optional<bytes> read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);
void write_file(const std::filesystem::path& file, const bytes& data);

} // namespace romblk_test
