// SPDX-License-Identifier: MIT
// romblk-dump's outputs on the disk: standard output, or a named file
// replaced whole; each opened before the image is read, written out once
// it is, and the named ones committed together, all of them or none. Each
// operation that fails has said why and gives the status to end with.
#pragma once

#include "file_io.h"
#include "messages.h"
#include "options.h"
#include "replace.h"

#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace romblk::dump {

// Writes of 64 KiB: every output has its buffer from the start, so that
// a failed allocation comes before any file is touched, and a run of
// several outputs stays within a few hundred KiB.
inline constexpr std::size_t write_size = std::size_t{1} << 16;

// An output: standard output, or a named file replaced whole, and how
// messages show it.
struct output {
    bool to_standard_output = false;
    std::string_view shown;
    // Standard output's own file, or the replacement of a named file.
    std::variant<host::file, host::replacement> file;
    host::byte_buffer buffer{write_size};
    std::optional<host::file_sink> sink;
};

// Standard output for the report, the help, the version or an output that
// is standard output, shown as that output's name.
std::optional<int> open_standard_output(output& out, std::string_view shown = standard_output_name);
// A named file's replacement, or standard output for a standard operand.
std::optional<int> open_output(output& out, const operand& name);
// Writes out what an output holds; standard output is closed then, named
// files stay new files until commit_outputs.
std::optional<int> flush_output(output& out);
// Puts every named file of outputs in its old one's place, or none of them.
std::optional<int> commit_outputs(std::span<output* const> outputs);

} // namespace romblk::dump
