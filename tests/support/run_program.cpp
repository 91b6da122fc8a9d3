// SPDX-License-Identifier: MIT
#include "run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace romblk_test {

namespace fs = std::filesystem;

// Runs romblk or romblk-dump as a child process and hands back its exit status, output and peak
// memory. program_command and dump_command choose the command words, and run_in executes them with
// the standard streams redirected, by default into files in a temp_dir of its own that it reads
// back before the directory goes. The constructor takes path_ from pattern only after mkdtemp,
// which writes the unique name over the X's in place.
temp_dir::temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "romblk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    // The error_code overload reports a failed removal here instead of throwing, as an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> program_command()
{
    std::vector<std::string> words;
    // An empty variable counts as unset. Words split at white space with no quoting, so a path
    // with a space in it would come apart.
    if (const char* command = std::getenv("ROMBLK_COMMAND"); command != nullptr && *command != '\0') {
        std::istringstream in(command);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        return words;
    }
    return {ROMBLK_BINARY};
}

bool testing_windows_build()
{
    const auto command = program_command();
    // A wrapper's words come first, so the binary is the last word.
    return command.back().ends_with(".exe");
}

bool testing_bare_binary()
{
    return program_command().size() == 1 && !testing_windows_build();
}

bool sanitized_build()
{
#ifdef ROMBLK_SANITIZED
    return true;
#else
    return false;
#endif
}

bool peak_memory_is_romblks()
{
#ifdef ROMBLK_SANITIZED
    return false;
#else
    return testing_bare_binary();
#endif
}

program_run run_in(const fs::path& dir, std::vector<std::string> command, const std::vector<std::string>& args,
                   const run_setup& setup)
{
    const temp_dir capture;
    const fs::path out_file = capture.path() / "stdout";
    const fs::path err_file = capture.path() / "stderr";
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of command, which must not change from here until the exec.
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int err_pipe[2] = {-1, -1};
    if (setup.stderr_pipe_closed_after_one_line && pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // The files are opened before chdir, so relative paths in setup start from the test's own
        // directory, not from dir.
        const int in = open(setup.input.empty() ? "/dev/null" : setup.input.c_str(), O_RDONLY);
        const int out = setup.output.empty() ? open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                             : open(setup.output.c_str(), O_WRONLY);
        const int err = setup.stderr_pipe_closed_after_one_line
                            ? err_pipe[1]
                            : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        // This also closes the child's copy of the pipe's read end. Left open, it would keep the
        // pipe whole after the parent stops reading.
        for (int fd = 3; fd < 64; ++fd) {
            close(fd);
        }
        // Closing comes after the dup2 calls, which would otherwise open these descriptors again.
        for (const int fd : setup.closed) {
            close(fd);
        }
        // execvp returns only on failure. _exit then skips the exit handlers and stdio buffers
        // copied from the test process.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string first_line;
    if (setup.stderr_pipe_closed_after_one_line) {
        // While the parent held a write end, the read below would never see the end of the pipe if
        // the child exited without a newline.
        close(err_pipe[1]);
        char c = 0;
        while (read(err_pipe[0], &c, 1) == 1) {
            first_line += c;
            if (c == '\n') {
                break;
            }
        }
        // The reader has to go before the wait, or a child blocked on a full pipe would never
        // finish.
        close(err_pipe[0]);
    }
    int wait_status = 0;
    rusage usage{};
    wait4(child, &wait_status, 0, &usage);
    program_run result;
    result.max_rss_kib = usage.ru_maxrss;
    // A death by signal becomes 128 plus its number, as in a shell: signal 11 gives 139.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    const auto out = read_file(out_file).value_or(bytes{});
    // With setup.output given, the capture file was never created, and out stays empty.
    const auto err = read_file(err_file).value_or(bytes{});
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    if (setup.stderr_pipe_closed_after_one_line) {
        result.err = first_line;
    }
    return result;
}

program_run run_romblk(const fs::path& dir, const std::vector<std::string>& args, const run_setup& setup)
{
    return run_in(dir, program_command(), args, setup);
}

std::vector<std::string> dump_command()
{
    if (std::getenv("ROMBLK_COMMAND") == nullptr) {
        return {ROMBLK_DUMP_BINARY};
    }
    // romblk-dump stands beside romblk, and runs under the same wrapper.
    std::vector<std::string> command = program_command();
    std::string& binary = command.back();
    const bool windows = binary.ends_with(".exe");
    // The suffix goes before a four-character ".exe": "romblk.exe" becomes "romblk-dump.exe".
    binary.insert(binary.size() - (windows ? 4 : 0), "-dump");
    return command;
}

program_run run_dump(const fs::path& dir, const std::vector<std::string>& args, const run_setup& setup)
{
    return run_in(dir, dump_command(), args, setup);
}

bool on_path(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<bytes> read_file(const fs::path& file)
{
    // A file that cannot be opened gives nullopt, which a caller can tell from an empty file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

void write_file(const fs::path& file, const bytes& data)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

} // namespace romblk_test
