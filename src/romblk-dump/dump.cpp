// SPDX-License-Identifier: MIT
// Reads the image once, as a stream, into the report and the HEX output;
// writes the report in its order and the binary at the end.
#include "dump.h"

#include "image_reader.h"
#include "messages.h"
#include "options.h"
#include "outputs.h"
#include "report.h"

#include <cstdio>
#include <new>

namespace romblk::dump {

namespace {

// Reads of 128 KiB, as cat makes: they stay in the processor's cache.
constexpr std::size_t read_size = std::size_t{1} << 17;
constexpr std::size_t write_size = std::size_t{1} << 16;
const host::argument standard_output{"-", "-"};

// An output file with its buffer, opened before the image is read.
struct output {
    const host::argument* name = nullptr;
    host::file file;
    host::byte_buffer buffer{write_size};
    std::optional<host::file_sink> sink;
};

std::string shown(const host::argument& name)
{
    return is_standard_stream(name) ? standard_output_name : name.shown;
}

// Opens an output, refusing the image itself; the status, or 0.
int open_output(output& out, const host::argument& name, const host::file& image)
{
    out.name = &name;
    out.file = is_standard_stream(name) ? host::standard_output() : host::open_for_writing(name.path);
    if (!out.file.is_open()) {
        host::write_message(cannot_write, shown(name));
        return status_trouble;
    }
    if (!is_standard_stream(name) && out.file.is_same_file(image)) {
        host::write_message(output_is_image, name.shown);
        return status_trouble;
    }
    if (!is_standard_stream(name) && !out.file.empty()) {
        host::write_message(cannot_write, name.shown);
        return status_trouble;
    }
    out.sink.emplace(out.file, out.buffer.bytes());
    return 0;
}

// Closes an output; the status, or 0.
int close_output(output& out)
{
    if (out.sink && !out.sink->close()) {
        host::write_message(write_error, shown(*out.name));
        return status_trouble;
    }
    return 0;
}

// Everything the run holds, got before any file is touched.
struct run_state {
    host::byte_buffer read_buffer{read_size};
    output hex_file;
    output binary_file;
    output report_file;
    host::spool block_lines;
    host::spool map_lines;
    host::spool problem_lines;
};

// The image, read whole into the reader; false on a read error.
bool read_image(host::file& image, std::span<std::uint8_t> buffer, image_reader& reader)
{
    for (;;) {
        const std::ptrdiff_t got = image.read(buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        reader.feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

// The report on standard output, in its order.
void write_report(byte_sink& out, const options& chosen, const image_report& report, run_state& state,
                  std::uint64_t size)
{
    report.write_summary(out, is_standard_stream(chosen.image) ? standard_input_name : chosen.image.shown, size);
    if (chosen.blocks) {
        out.write(reinterpret_cast<const std::uint8_t*>(blocks_heading), sizeof blocks_heading - 1);
        state.block_lines.copy_to(out);
    }
    state.map_lines.copy_to(out);
    if (chosen.map) {
        report.write_picture(out);
    }
    report.write_verdict(out);
    state.problem_lines.copy_to(out);
}

int dump_image(const options& chosen, run_state& state)
{
    host::file image =
        is_standard_stream(chosen.image) ? host::standard_input() : host::open_for_reading(chosen.image.path);
    const std::string image_name = is_standard_stream(chosen.image) ? standard_input_name : chosen.image.shown;
    if (!image.is_open()) {
        host::write_message(cannot_read, image_name);
        return status_trouble;
    }
    for (const auto& [name, out] : {std::pair{&chosen.hex_file, &state.hex_file},
                                    std::pair{&chosen.binary_file, &state.binary_file}}) {
        if (*name) {
            if (const int status = open_output(*out, **name, image)) {
                return status;
            }
        }
    }

    image_report report({chosen.blocks ? &state.block_lines : nullptr, state.map_lines, state.problem_lines});
    std::optional<hex_output> hex;
    if (state.hex_file.sink) {
        hex.emplace(*state.hex_file.sink);
    }
    report_and_hex events(report, hex ? &*hex : nullptr);
    image_reader reader(events);
    if (!read_image(image, state.read_buffer.bytes(), reader)) {
        host::write_message(read_error, image_name);
        return status_trouble;
    }
    reader.finish();
    report.finish();
    if (hex) {
        hex->finish();
    }
    if (state.binary_file.sink) {
        const auto loaded = loaded_range(report.memory());
        const std::uint16_t first = chosen.from.value_or(loaded ? loaded->first : 0);
        const std::uint16_t last = chosen.to.value_or(loaded ? loaded->second : 0);
        if ((loaded || chosen.from || chosen.to) && first <= last) {
            write_binary(*state.binary_file.sink, report.memory(), first, last, chosen.fill);
        }
    }

    int status = report.problems() > 0 ? status_problems : status_sound;
    const bool output_on_stdout = (chosen.hex_file && is_standard_stream(*chosen.hex_file)) ||
                                  (chosen.binary_file && is_standard_stream(*chosen.binary_file));
    if (!chosen.quiet && !output_on_stdout) {
        if (const int trouble = open_output(state.report_file, standard_output, image)) {
            return trouble;
        }
        write_report(*state.report_file.sink, chosen, report, state, reader.size());
    }
    for (output* out : {&state.hex_file, &state.binary_file, &state.report_file}) {
        if (const int trouble = close_output(*out)) {
            status = trouble;
        }
    }
    return status;
}

} // namespace

int run(std::span<const host::argument> args)
{
    const parsed_options parsed = parse_options(args);
    if (!parsed.error.empty()) {
        host::write_message(parsed.error);
        host::write_message(try_help);
        return status_trouble;
    }
    try {
        run_state state;
        const options& chosen = parsed.chosen;
        if (chosen.help || chosen.version) {
            host::file none;
            if (const int trouble = open_output(state.report_file, standard_output, none)) {
                return trouble;
            }
            std::string text = help_text;
            if (!chosen.help) {
                text.resize(sizeof version_text + sizeof ROMBLK_VERSION);
                text.resize(static_cast<std::size_t>(
                    std::snprintf(text.data(), text.size(), version_text, ROMBLK_VERSION)));
            }
            state.report_file.sink->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            return close_output(state.report_file);
        }
        return dump_image(chosen, state);
    } catch (const std::bad_alloc&) {
        host::write_message(out_of_memory);
        return status_trouble;
    }
}

} // namespace romblk::dump
