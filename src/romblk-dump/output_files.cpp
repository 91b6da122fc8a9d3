// SPDX-License-Identifier: MIT
#include "output_files.h"

#include "messages.h"

#include <array>

namespace romblk::dump {

namespace {

// A failed write is trouble; one into a pipe whose reader has gone ends
// the run quietly, as cat's does.
int write_fault(std::string_view shown, int error)
{
    if (!host::is_broken_pipe(error)) {
        host::write_message(write_error(shown, host::reason(error)));
    }
    return status_trouble;
}

// What a replacement that failed says: where it failed, a temporary
// file's folder or the output, and the system's reason.
std::string replacement_fault(const host::replacement& named, std::string_view shown, bool opening)
{
    const std::string why = host::reason(named.error());
    switch (named.where()) {
    case host::fault_place::temporary_made:
        return cannot_make_temporary(named.temporary_folder(), why);
    case host::fault_place::temporary_written:
        return temporary_write_error(named.temporary_folder(), why);
    case host::fault_place::output:
        break;
    }
    return opening ? cannot_write(shown, why) : write_error(shown, why);
}

} // namespace

std::optional<int> open_standard_output(output& out, std::string_view shown)
{
    out.to_standard_output = true;
    out.shown = shown;
    host::file& standard = out.file.emplace<host::file>(host::standard_output());
    if (!standard.is_open()) {
        host::write_message(cannot_write(out.shown, host::reason(standard.error())));
        return status_trouble;
    }
    out.sink.emplace(standard, out.buffer.bytes());
    return std::nullopt;
}

std::optional<int> open_output(output& out, const operand& name)
{
    if (name.standard) {
        return open_standard_output(out, name.shown);
    }
    out.shown = name.shown;
    host::replacement& named = out.file.emplace<host::replacement>(name.name.path, waiting_for_lock(name.shown));
    if (!named.is_open()) {
        host::write_message(replacement_fault(named, name.shown, true));
        return status_trouble;
    }
    out.sink.emplace(named.output(), out.buffer.bytes());
    return std::nullopt;
}

// Where a named file waits in a temporary file, a failed write is that
// file's.
std::optional<int> flush_output(output& out)
{
    if (!out.sink) {
        return std::nullopt;
    }
    const bool written = out.to_standard_output ? out.sink->close() : out.sink->flush();
    if (written) {
        return std::nullopt;
    }
    const auto* const named = std::get_if<host::replacement>(&out.file);
    if (named != nullptr && named->writes_to_temporary()) {
        host::write_message(temporary_write_error(named->temporary_folder(), host::reason(out.sink->error())));
        return status_trouble;
    }
    return write_fault(out.shown, out.sink->error());
}

std::optional<int> commit_outputs(std::span<output* const> outputs)
{
    std::array<host::replacement*, host::most_replacements> named{};
    std::array<const output*, host::most_replacements> of{};
    std::size_t count = 0;
    for (output* out : outputs) {
        if (out->sink && !out->to_standard_output && count < named.size()) {
            of[count] = out;
            named[count++] = &std::get<host::replacement>(out->file);
        }
    }
    std::size_t failed = 0;
    if (host::commit_all(std::span(named).first(count), failed)) {
        return std::nullopt;
    }
    host::write_message(replacement_fault(*named[failed], of[failed]->shown, false));
    // A copy in place that could not be undone keeps both contents.
    for (std::size_t i = 0; i < count; ++i) {
        if (!named[i]->kept_old().empty()) {
            host::write_message(contents_kept(of[i]->shown, named[i]->kept_old(), named[i]->kept_new()));
        }
    }
    return status_trouble;
}

} // namespace romblk::dump
