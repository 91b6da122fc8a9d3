// SPDX-License-Identifier: MIT
// An output file replaced whole or not at all: the new bytes written aside,
// then put in the old file's place together with the run's other outputs.
// One implementation a system: replace_posix.cpp or replace_windows.cpp;
// commit_all, what they do alike, is replace.cpp's.
#pragma once

#include "host.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace romblk::host {

// The most outputs one run replaces: romblk-dump's -x, -o, --memory-hex and
// a machine's chip files, with room to spare. The signal handler's record
// of steps under way has a slot for each.
inline constexpr std::size_t most_replacements = 8;

// Where a replacement's last failure was.
enum class fault_place {
    // The output itself, or its folder.
    output,
    // A temporary file that could not be made in temporary_folder().
    temporary_made,
    // A temporary file in temporary_folder() that could not be written.
    temporary_written,
};

// An output that replaces its file whole or not at all, and harms nothing
// that a plain open for writing would not.
//
// The name is looked up as the kernel does with protected_symlinks set:
// in a sticky folder that others may write, every link on the way, in the
// folders' path or along a chain, is followed only where this user or the
// folder's owner made it. A device, a FIFO or a pipe is written directly.
//
// A regular file is written as a new file, which takes the old one's place
// at the commit in one of two ways. A rename, where the new file can be the
// old one in all but its bytes (one link, no ACL or extended attribute,
// its owner and group, a folder this user may write): no reader ever sees
// a mix. Else a copy in place, which keeps everything of the old file but
// its bytes: the new content waits in TMPDIR (else beside the output), the
// old content is kept there too before a byte of the file is overwritten,
// and the copy runs under an exclusive lock with the ending signals held,
// so that a failure, a signal or a later output's failure puts the old
// content back. Kept files are the user's alone (0600).
//
// Set-user-ID and set-group-ID bits never carry onto new bytes; a new file
// is made as open(..., 0666) makes it. Until the commit, on every failure
// and on every signal that ends the process, the old file stays as it was
// and nothing of the new one is left.
class replacement {
public:
    replacement();
    // waiting is said on standard error before a wait for another
    // program's lock on the file.
    replacement(const std::filesystem::path& name, std::string_view waiting);
    replacement(const replacement&) = delete;
    replacement& operator=(const replacement&) = delete;
    replacement(replacement&& other) noexcept;
    replacement& operator=(replacement&& other) noexcept;
    ~replacement();

    [[nodiscard]] bool is_open() const { return file_.is_open(); }
    // Why it did not open, or why its last step failed.
    [[nodiscard]] int error() const { return error_ != 0 ? error_ : file_.error(); }
    // Where that failure was, and the temporary's folder where it was one.
    [[nodiscard]] fault_place where() const { return where_; }
    [[nodiscard]] const std::string& temporary_folder() const { return temporary_folder_; }
    // Where the new bytes go until the commit.
    host::file& output() { return file_; }
    // Whether output() is a temporary file in temporary_folder().
    [[nodiscard]] bool writes_to_temporary() const;
    // Where a copy in place that could not put the old content back left
    // each content, named for the user; empty otherwise.
    [[nodiscard]] const std::string& kept_old() const { return kept_old_; }
    [[nodiscard]] const std::string& kept_new() const { return kept_new_; }

    struct state;

private:
    friend bool commit_all(std::span<replacement* const> outputs, std::size_t& failed);
    // The commit's steps, taken for all outputs at once by commit_all;
    // each says whether it worked, and error() why not.
    bool prepare();
    bool take_place();
    [[nodiscard]] bool copies_in_place() const;
    bool put_back();
    void settle();
    bool failed(int error, fault_place where = fault_place::output);

    host::file file_;
    std::unique_ptr<state> state_;
    int error_ = 0;
    fault_place where_ = fault_place::output;
    std::string temporary_folder_;
    std::string kept_old_;
    std::string kept_new_;
};

// Commits every output or none: each one's bytes on the disk, then each
// put in its old file's place, the renames first; if one fails, every one
// already in place, renamed or copied, gets its old content back. False,
// with failed the output whose error() says why.
bool commit_all(std::span<replacement* const> outputs, std::size_t& failed);

} // namespace romblk::host
