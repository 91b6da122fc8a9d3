// SPDX-License-Identifier: MIT
// Opens the image and the outputs, refusing what would harm a file, reads
// the image once through a session, and finishes every output deliberately:
// the report, then the files, each replaced only when the run succeeds.
#include "dump.h"

#include "file_io.h"
#include "messages.h"
#include "options.h"
#include "replace.h"
#include "report.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <optional>
#include <variant>

namespace romblk::dump {

namespace {

// Reads of 128 KiB, as cat makes: they stay in the processor's cache.
constexpr std::size_t read_size = std::size_t{1} << 17;
constexpr std::size_t write_size = std::size_t{1} << 16;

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

// Everything the run holds, got before any file is touched: a failed
// allocation leaves every file as it was.
struct run_state {
    host::byte_buffer read_buffer{read_size};
    output hex_file;
    output binary_file;
    output memory_hex_file;
    output report_file;
    // Read back once the image has been read, through its read buffer.
    host::spool block_lines{read_buffer.bytes()};
    host::spool map_lines{read_buffer.bytes()};
    host::spool problem_lines{read_buffer.bytes()};
};

// Standard error as a sink of whole lines, each a message of its own.
class line_messages final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        line_.append(reinterpret_cast<const char*>(data), size);
        if (!line_.empty() && line_.back() == '\n') {
            host::write_message(line_);
            line_.clear();
        }
    }

private:
    std::string line_;
};

int usage_fault(std::string_view message)
{
    host::write_message(message);
    host::write_message(try_help);
    return status_trouble;
}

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

bool same_regular_file(const std::optional<host::file_identity>& a, const std::optional<host::file_identity>& b)
{
    return a && b && a->regular && b->regular && a->same_as(*b);
}

// Refuses standard output or standard error that is the image: the
// status to end with, or none to go on.
std::optional<int> check_streams(const host::file& image)
{
    const auto image_identity = image.identity();
    const bool regular_image = image_identity && image_identity->regular;
    if (regular_image && image.is_standard(host::standard_error_descriptor)) {
        // A message would land in the image: the status alone says it.
        return status_trouble;
    }
    if (regular_image && image.is_standard(host::standard_output_descriptor)) {
        host::write_message(output_is_image(standard_output_name));
        return status_trouble;
    }
    return std::nullopt;
}

// Refuses what would harm the image or make two outputs one file; the
// status to end with, or none to go on. A named output that is the file on
// standard output is standard output, as - is: else the report and the file
// would overwrite each other. A character device takes both without harm.
std::optional<int> check_files(options& chosen, const host::file& image)
{
    if (const auto trouble = check_streams(image)) {
        return *trouble;
    }
    const auto image_identity = image.identity();
    const auto standard = host::identity_of_standard(host::standard_output_descriptor);
    // Each named output's file, looked at once: none where it is missing.
    const auto outputs = output_files(chosen);
    std::array<std::optional<host::file_identity>, output_count> named;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::optional<operand>& out = *outputs[i].file;
        if (!out || out->standard) {
            continue;
        }
        named[i] = host::identity_of(out->name.path);
        if (same_regular_file(named[i], image_identity)) {
            host::write_message(output_is_image(out->shown));
            return status_trouble;
        }
        out->standard = named[i] && standard && named[i]->same_as(*standard) && !named[i]->character_device;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const std::optional<operand>& a = *outputs[i].file;
            const std::optional<operand>& b = *outputs[j].file;
            if (!a || !b) {
                continue;
            }
            if (a->standard && b->standard) {
                return usage_fault(both_to_standard_output(outputs[i].option, outputs[j].option));
            }
            if (!a->standard && !b->standard &&
                (same_regular_file(named[i], named[j]) ||
                 (!named[i] && !named[j] && host::same_new_file(a->name.path, b->name.path)))) {
                return usage_fault(same_output_file(outputs[i].option, outputs[j].option));
            }
        }
    }
    return std::nullopt;
}

// Opens standard output for the report, the help, the version or an
// output that is standard output, shown as that output's name; the status
// to end with, or none.
std::optional<int> open_standard_output(output& out, std::string_view shown = standard_output_name)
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

// Opens an output, a named file or standard output; the status to end
// with, or none.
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

// Writes out what an output holds; the status to end with, or none. Named
// files stay new files until commit_outputs; where one waits in a
// temporary file, a failed write is that file's.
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

// Puts every named file in its old one's place, or none of them; the status
// to end with, or none.
std::optional<int> commit_outputs(std::initializer_list<output*> outputs)
{
    std::array<host::replacement*, output_count> named{};
    std::array<const output*, output_count> of{};
    std::size_t count = 0;
    for (output* out : outputs) {
        if (out->sink && !out->to_standard_output) {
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

// The image, read whole into the session; 0, or the read's error number.
int read_image(host::file& image, std::span<std::uint8_t> buffer, dump_session& session)
{
    for (;;) {
        const std::ptrdiff_t got = image.read(buffer.data(), buffer.size());
        if (got < 0) {
            return image.error();
        }
        if (got == 0) {
            return 0;
        }
        session.feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

// A binary range that selects nothing is bad usage; the status to end with,
// or none. A range with a fault still holds the addresses given and the
// loaded bound they pass, which the message names.
std::optional<int> check_binary_range(const binary_range& range)
{
    switch (range.fault) {
    case range_fault::none:
        return std::nullopt;
    case range_fault::nothing_loaded:
        return usage_fault(from_with_nothing_loaded(range.first));
    case range_fault::from_above_loaded:
        return usage_fault(from_above_loaded(range.first, range.last));
    case range_fault::to_below_loaded:
        return usage_fault(to_below_loaded(range.last, range.first));
    }
    return status_trouble;
}

// An image opened for reading, a romblk run that is writing it let finish
// first; none, once the reason is said.
std::optional<host::file> open_image(const operand& name)
{
    host::file image = name.standard ? host::standard_input() : host::open_for_reading(name.name.path);
    if (!image.is_open()) {
        host::write_message(cannot_read(name.shown, host::reason(image.error())));
        return std::nullopt;
    }
    if (!image.lock_for_reading(waiting_for_lock(name.shown))) {
        host::write_message(cannot_read(name.shown, host::reason(image.error())));
        return std::nullopt;
    }
    return image;
}

std::optional<int> write_report(const dump_session& session, const options& chosen, run_state& state)
{
    output& report = state.report_file;
    if (const int error = session.store_error()) {
        host::write_message(report_store_error(host::reason(error)));
        return status_trouble;
    }
    if (const auto trouble = open_standard_output(report)) {
        return *trouble;
    }
    if (!session.write_report(*report.sink, chosen.image.shown)) {
        report.sink->close();
        host::write_message(report_store_error(host::reason(session.store_error())));
        return status_trouble;
    }
    return flush_output(report);
}

int dump_image(options& chosen, run_state& state)
{
    std::optional<host::file> opened = open_image(chosen.image);
    if (!opened) {
        return status_trouble;
    }
    host::file& image = *opened;
    if (const auto trouble = check_files(chosen, image)) {
        return *trouble;
    }
    const auto outputs = output_files(chosen);
    const bool to_standard_output =
        std::any_of(outputs.begin(), outputs.end(), [](const auto& out) { return *out.file && (*out.file)->standard; });
    const bool report = !chosen.quiet && !to_standard_output;
    if (!chosen.quiet && to_standard_output && (chosen.blocks || chosen.map || chosen.chips)) {
        return usage_fault(report_not_printed);
    }
    for (const auto& [name, out] :
         {std::pair{&chosen.hex_file, &state.hex_file}, std::pair{&chosen.binary_file, &state.binary_file},
          std::pair{&chosen.memory_hex_file, &state.memory_hex_file}}) {
        if (*name) {
            if (const auto trouble = open_output(*out, **name)) {
                return *trouble;
            }
        }
    }

    line_messages problems_now;
    dump_session session({.report = report,
                          .blocks = chosen.blocks,
                          .picture = chosen.map,
                          .chips = chosen.chips && report,
                          .fill = chosen.fill,
                          .memory = chosen.binary_file.has_value() || chosen.memory_hex_file.has_value(),
                          .block_lines = &state.block_lines,
                          .map_lines = &state.map_lines,
                          .problem_lines = &state.problem_lines,
                          .problems_now = !chosen.quiet && !report ? &problems_now : nullptr,
                          .hex = state.hex_file.sink ? &*state.hex_file.sink : nullptr});
    if (const int error = read_image(image, state.read_buffer.bytes(), session)) {
        host::write_message(read_error(chosen.image.shown, host::reason(error)));
        return status_trouble;
    }
    session.finish();
    // Read whole: its descriptor goes before the commit, whose copies in
    // place take one for each content they keep.
    static_cast<void>(image.close());
    if (state.binary_file.sink) {
        const binary_range range = choose_binary_range(*session.map(), chosen.from, chosen.to);
        if (const auto trouble = check_binary_range(range)) {
            return *trouble;
        }
        write_binary(*state.binary_file.sink, session.map()->memory(), range, chosen.fill);
    }
    if (state.memory_hex_file.sink) {
        write_memory_hex(*state.memory_hex_file.sink, session.map()->memory(), session.map()->ends_in_filler());
    }
    if (report) {
        if (const auto trouble = write_report(session, chosen, state)) {
            return *trouble;
        }
    }
    // Every file written out before any replaces its old one.
    for (output* out : {&state.hex_file, &state.binary_file, &state.memory_hex_file}) {
        if (const auto trouble = flush_output(*out)) {
            return *trouble;
        }
    }
    if (const auto trouble = commit_outputs({&state.hex_file, &state.binary_file, &state.memory_hex_file})) {
        return *trouble;
    }
    return session.stats().problems > 0 ? status_problems : status_sound;
}

// Nothing to show: only the counts are wanted.
class no_differences final : public difference_lines {
public:
    void run(const difference&) override {}
};

// Reads both images whole, each checked as always, then compares the
// memory they load; 0 when it is the same and both are sound.
int compare_images(const options& chosen, run_state& state)
{
    std::optional<host::file> files[2] = {open_image(chosen.image), std::nullopt};
    if (!files[0]) {
        return status_trouble;
    }
    files[1] = open_image(*chosen.compare);
    if (!files[1]) {
        return status_trouble;
    }
    for (const auto& file : files) {
        if (const auto trouble = check_streams(*file)) {
            return *trouble;
        }
    }
    const operand* const names[2] = {&chosen.image, &*chosen.compare};
    const bool report = !chosen.quiet;
    // Each image's problems in a store of its own.
    dump_session first({.report = report, .memory = true, .problem_lines = &state.problem_lines});
    dump_session second({.report = report, .memory = true, .problem_lines = &state.map_lines});
    dump_session* const sessions[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        if (const int error = read_image(*files[i], state.read_buffer.bytes(), *sessions[i])) {
            host::write_message(read_error(names[i]->shown, host::reason(error)));
            return status_trouble;
        }
        sessions[i]->finish();
    }
    const loaded_memory& a = first.map()->memory();
    const loaded_memory& b = second.map()->memory();
    comparison found;
    if (report) {
        if (const int error = first.store_error() != 0 ? first.store_error() : second.store_error()) {
            host::write_message(report_store_error(host::reason(error)));
            return status_trouble;
        }
        output& out = state.report_file;
        if (const auto trouble = open_standard_output(out)) {
            return *trouble;
        }
        for (int i = 0; i < 2; ++i) {
            if (!sessions[i]->write_checked(*out.sink, names[i]->shown)) {
                out.sink->close();
                host::write_message(report_store_error(host::reason(sessions[i]->store_error())));
                return status_trouble;
            }
        }
        if (chosen.chips) {
            write_chips(*out.sink, a, chosen.fill, &b);
        }
        found = write_comparison(*out.sink, a, b, {names[0]->shown, names[1]->shown});
        if (const auto trouble = flush_output(out)) {
            return *trouble;
        }
    } else {
        no_differences none;
        found = compare_memory(a, b, none);
    }
    return first.stats().problems + second.stats().problems > 0 || !found.same() ? status_problems : status_sound;
}

int show_text(std::string_view text, run_state& state)
{
    if (const auto trouble = open_standard_output(state.report_file)) {
        return *trouble;
    }
    put_text(*state.report_file.sink, text);
    return flush_output(state.report_file).value_or(status_sound);
}

} // namespace

int run(std::span<const host::argument> args)
{
    parsed_options parsed = parse_options(args);
    if (!parsed.error.empty()) {
        return usage_fault(parsed.error);
    }
    try {
        run_state state;
        options& chosen = parsed.chosen;
        if (chosen.help) {
            return show_text(help_text, state);
        }
        if (chosen.version) {
            return show_text(version_text(ROMBLK_VERSION), state);
        }
        return chosen.compare ? compare_images(chosen, state) : dump_image(chosen, state);
    } catch (const std::bad_alloc&) {
        host::write_message(out_of_memory);
        return status_trouble;
    }
}

} // namespace romblk::dump
