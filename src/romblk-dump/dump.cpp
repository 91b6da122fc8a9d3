// SPDX-License-Identifier: MIT
// romblk-dump's runs: opens the image and plans the outputs, refusing what
// would harm a file, reads the image once through a session, and finishes
// every output deliberately: the report, then the files, each replaced only
// when the run succeeds; or reads an image and the other side of a
// comparison, an image or a ROM, and compares the memory they load.
#include "dump.h"

#include "binary_writer.h"
#include "chips.h"
#include "compare.h"
#include "file_io.h"
#include "hex_writer.h"
#include "image_again.h"
#include "messages.h"
#include "options.h"
#include "output_files.h"
#include "report.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace romblk::dump {

namespace {

// Everything the run holds, got before any file is touched: a failed
// allocation leaves every file as it was.
struct run_state {
    host::byte_buffer read_buffer{host::read_size};
    output hex_file;
    output binary_file;
    output memory_hex_file;
    std::array<output, most_machine_chips> chip_files;
    output report_file;
    // Read back once the image has been read, through its read buffer.
    host::spool block_lines{read_buffer.bytes()};
    host::spool map_lines{read_buffer.bytes()};
    host::spool problem_lines{read_buffer.bytes()};
    // A comparison's other image's.
    host::spool other_problem_lines{read_buffer.bytes()};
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

// An output the command line asks for: the option that names it in
// messages (a chip file's own name), and the file.
struct planned_output {
    std::string_view option;
    operand* file;
    output* out;
};

// Decides which outputs are standard output and refuses two outputs that
// are one file; the status to end with, or none to go on. A named output
// that is the file on standard output is standard output, as - is: else
// the report and the file would overwrite each other. A character device
// takes both without harm. Each named output's file is looked at once,
// into identities (none where it is missing).
std::optional<int> resolve_outputs(std::span<const planned_output> outputs,
                                   std::span<std::optional<host::file_identity>> identities)
{
    const auto standard = host::identity_of_standard(host::standard_output_descriptor);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        operand& out = *outputs[i].file;
        if (out.standard) {
            continue;
        }
        identities[i] = host::identity_of(out.name.path);
        out.standard =
            identities[i] && standard && identities[i]->same_as(*standard) && !identities[i]->character_device;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const operand& a = *outputs[i].file;
            const operand& b = *outputs[j].file;
            if (a.standard && b.standard) {
                return usage_fault(both_to_standard_output(outputs[i].option, outputs[j].option));
            }
            if (!a.standard && !b.standard &&
                (same_regular_file(identities[i], identities[j]) ||
                 (!identities[i] && !identities[j] && host::same_new_file(a.name.path, b.name.path)))) {
                return usage_fault(same_output_file(outputs[i].option, outputs[j].option));
            }
        }
    }
    return std::nullopt;
}

// Refuses an output, a standard stream among them, that is the image; the
// status to end with, or none to go on.
std::optional<int> check_not_image(std::span<const planned_output> outputs,
                                   std::span<const std::optional<host::file_identity>> identities,
                                   const host::file& image)
{
    if (const auto trouble = check_streams(image)) {
        return *trouble;
    }
    const auto image_identity = image.identity();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i].file->standard && same_regular_file(identities[i], image_identity)) {
            host::write_message(output_is_image(outputs[i].file->shown));
            return status_trouble;
        }
    }
    return std::nullopt;
}

// A name in a folder as messages show it: with the separator the folder's
// own name uses, else the system's.
std::string name_in(std::string_view folder, std::string_view name)
{
    const char native = static_cast<char>(std::filesystem::path::preferred_separator);
    const char separator =
        folder.find(native) == std::string_view::npos && folder.find('/') != std::string_view::npos ? '/' : native;
    std::string joined(folder);
    if (!joined.empty() && joined.back() != separator && joined.back() != '/') {
        joined += separator;
    }
    return joined.append(name);
}

// A machine's chip files in its folder under --mame's, named as the
// system names paths.
std::vector<operand> chip_operands(const operand& folder, const known_machine& machine)
{
    std::vector<operand> files;
    for (std::size_t i = 0; i < machine.chip_count; ++i) {
        const std::string shown = name_in(name_in(folder.shown, machine.name), machine.chips[i].file);
        files.push_back({{folder.name.path / machine.name / machine.chips[i].file, shown}, false, shown});
    }
    return files;
}

// --mame's folder and its machine's folder, made where missing; the status
// to end with, or none.
std::optional<int> make_machine_folder(const operand& folder, const known_machine& machine)
{
    const std::pair<std::filesystem::path, std::string> folders[] = {
        {folder.name.path, folder.shown}, {folder.name.path / machine.name, name_in(folder.shown, machine.name)}};
    for (const auto& [path, shown] : folders) {
        int error = 0;
        if (!host::make_folder(path, error)) {
            host::write_message(cannot_make_folder(shown, host::reason(error)));
            return status_trouble;
        }
    }
    return std::nullopt;
}

// What --mame says once its files are in place: each chip partly loaded,
// and the files of the machine's set that an image cannot give.
void say_chip_files(std::span<const chip_file> files, const known_machine& machine, const operand& folder,
                    std::uint8_t fill)
{
    for (const chip_file& file : files) {
        if (file.loaded < file.bytes.size()) {
            host::write_message(chip_partly_loaded(file.chip.file, file.loaded, file.bytes.size(), fill));
        }
    }
    host::write_message(machine_also_needs(machine, name_in(folder.shown, machine.name)));
}

// A binary range that selects nothing is bad usage; the status to end with,
// or none.
std::optional<int> check_binary_range(const binary_range& range)
{
    const std::string refused = range_refused(range);
    return refused.empty() ? std::nullopt : std::optional<int>(usage_fault(refused));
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

// The sections a later reading of the image makes again, where it can be
// read again.
struct sections_again {
    image_again block_list;
    image_again load_map;
};

// Why the report could not be put together, from the reading again that
// failed, else from the store.
std::string report_failure(const dump_session& session, const sections_again& again, std::string_view image)
{
    for (const image_again* section : {&again.block_list, &again.load_map}) {
        if (section->changed()) {
            return image_changed(image);
        }
        if (section->error() != 0) {
            return read_error(image, host::reason(section->error()));
        }
    }
    return report_store_error(host::reason(session.store_error()));
}

std::optional<int> write_report(const dump_session& session, const sections_again& again, const options& chosen,
                                run_state& state)
{
    output& report = state.report_file;
    if (const auto trouble = open_standard_output(report)) {
        return *trouble;
    }
    if (!session.write_report(*report.sink, chosen.image.shown)) {
        report.sink->close();
        host::write_message(report_failure(session, again, chosen.image.shown));
        return status_trouble;
    }
    return flush_output(report);
}

int dump_image(options& chosen, run_state& state)
{
    const known_machine* const machine = chosen.mame_folder ? machine_named(chosen.machine) : nullptr;
    std::vector<operand> chip_names =
        machine != nullptr ? chip_operands(*chosen.mame_folder, *machine) : std::vector<operand>{};
    std::vector<planned_output> planned;
    const std::array<output*, output_count> fixed = {&state.hex_file, &state.binary_file, &state.memory_hex_file};
    const auto outputs = output_files(chosen);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (*outputs[i].file) {
            planned.push_back({outputs[i].option, &**outputs[i].file, fixed[i]});
        }
    }
    for (std::size_t i = 0; i < chip_names.size(); ++i) {
        planned.push_back({chip_names[i].shown, &chip_names[i], &state.chip_files[i]});
    }
    std::array<std::optional<host::file_identity>, host::most_replacements> identities;
    if (const auto trouble = resolve_outputs(planned, identities)) {
        return *trouble;
    }
    std::optional<host::file> opened = open_image(chosen.image);
    if (!opened) {
        return status_trouble;
    }
    host::file& image = *opened;
    if (const auto trouble = check_not_image(planned, identities, image)) {
        return *trouble;
    }
    const bool to_standard_output =
        std::any_of(planned.begin(), planned.end(), [](const planned_output& out) { return out.file->standard; });
    const bool report = !chosen.quiet && !to_standard_output;
    if (!chosen.quiet && to_standard_output && (chosen.blocks || chosen.map || chosen.chips)) {
        return usage_fault(report_not_printed);
    }
    if (machine != nullptr) {
        if (const auto trouble = make_machine_folder(*chosen.mame_folder, *machine)) {
            return *trouble;
        }
    }
    for (const planned_output& out : planned) {
        if (const auto trouble = open_output(*out.out, *out.file)) {
            return *trouble;
        }
    }

    // A long report's block list and load map would cost as much again to
    // keep as to write: an image that can be read again makes them again.
    std::optional<host::file_version> version = report && !chosen.image.standard ? image.version() : std::nullopt;
    if (version && !image_again::can_read_again(image, *version)) {
        version.reset();
    }
    sections_again again{{image, state.read_buffer.bytes(), image_again::section::block_list},
                         {image, state.read_buffer.bytes(), image_again::section::load_map}};
    byte_store* const block_lines = version ? static_cast<byte_store*>(&again.block_list) : &state.block_lines;
    byte_store* const map_lines = version ? static_cast<byte_store*>(&again.load_map) : &state.map_lines;
    line_messages problems_now;
    dump_session session({.report = report,
                          .blocks = chosen.blocks,
                          .picture = chosen.map,
                          .chips = chosen.chips && report,
                          .fill = chosen.fill,
                          .memory = chosen.binary_file || chosen.memory_hex_file || machine != nullptr,
                          .block_lines = block_lines,
                          .map_lines = map_lines,
                          .problem_lines = &state.problem_lines,
                          .block_list_later = version.has_value(),
                          .problems_now = !chosen.quiet && !report ? &problems_now : nullptr,
                          .hex = state.hex_file.sink ? &*state.hex_file.sink : nullptr});
    if (!read_image(image, state.read_buffer.bytes(), session)) {
        host::write_message(read_error(chosen.image.shown, host::reason(image.error())));
        return status_trouble;
    }
    session.finish();
    if (version) {
        again.block_list.first_reading(session, *version);
        again.load_map.first_reading(session, *version);
    }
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
    const std::vector<chip_file> chips =
        machine != nullptr ? chip_files_of(session.map()->memory(), chosen.fill, *machine) : std::vector<chip_file>{};
    for (std::size_t i = 0; i < chips.size(); ++i) {
        state.chip_files[i].sink->write(chips[i].bytes.data(), chips[i].bytes.size());
    }
    if (report) {
        if (const auto trouble = write_report(session, again, chosen, state)) {
            return *trouble;
        }
    }
    // Read for the last time: its descriptor goes before the commit, whose
    // copies in place take one for each content they keep.
    static_cast<void>(image.close());
    // Every file written out before any replaces its old one.
    std::vector<output*> files;
    for (const planned_output& out : planned) {
        if (const auto trouble = flush_output(*out.out)) {
            return *trouble;
        }
        files.push_back(out.out);
    }
    if (const auto trouble = commit_outputs(files)) {
        return *trouble;
    }
    if (machine != nullptr && !chosen.quiet) {
        say_chip_files(chips, *machine, *chosen.mame_folder, chosen.fill);
    }
    return session.stats().problems > 0 ? status_problems : status_sound;
}

// Nothing to show: only the counts are wanted.
class no_differences final : public difference_lines {
public:
    void run(const difference&) override {}
};

// A file read whole into bytes, up to limit of them and one more, so that
// a longer file shows; false where a read failed, the file's error() then
// saying why.
bool read_whole(host::file& from, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    bytes.assign(limit + 1, 0);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const std::ptrdiff_t got = from.read(bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return true;
}

// A file of a ROM, opened and read whole, at most limit bytes and one
// more; false once the reason is said.
bool read_rom_file(const operand& name, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    std::optional<host::file> file = open_image(name);
    if (!file) {
        return false;
    }
    if (!read_whole(*file, limit, bytes)) {
        host::write_message(read_error(name.shown, host::reason(file->error())));
        return false;
    }
    return true;
}

// --compare-rom's ROM into memory: a binary loaded at --from, or a
// machine's chip files in a folder; false once the reason is said.
bool load_compared_rom(const options& chosen, loaded_memory& rom)
{
    const operand& given = *chosen.compare_rom;
    const auto identity = given.standard ? std::nullopt : host::identity_of(given.name.path);
    std::vector<std::uint8_t> bytes;
    if (!identity || !identity->directory) {
        const std::size_t from = chosen.from.value_or(0);
        if (!read_rom_file(given, address_space - from, bytes)) {
            return false;
        }
        if (bytes.empty()) {
            host::write_message(rom_empty(given.shown));
            return false;
        }
        if (!load_rom(rom, from, bytes)) {
            host::write_message(rom_past_end(given.shown, static_cast<unsigned>(from)));
            return false;
        }
        return true;
    }
    const known_machine& machine = *machine_named(chosen.machine);
    for (std::size_t i = 0; i < machine.chip_count; ++i) {
        const machine_chip& chip = machine.chips[i];
        const std::string shown = name_in(given.shown, chip.file);
        const operand file{{given.name.path / chip.file, shown}, false, shown};
        if (!read_rom_file(file, chip.size, bytes)) {
            return false;
        }
        if (bytes.size() != chip.size) {
            host::write_message(chip_file_size(shown, bytes.size(), machine.name, chip.size));
            return false;
        }
        load_rom(rom, chip.address, bytes);
    }
    return true;
}

// The two sides' memory compared, with the report where one is wanted;
// the status to end with.
int finish_comparison(const options& chosen, run_state& state, std::span<const dump_session* const> sessions,
                      std::span<const std::string_view> names, const loaded_memory& a, const loaded_memory& b)
{
    comparison found;
    std::uint64_t problems = 0;
    for (const dump_session* session : sessions) {
        problems += session->stats().problems;
    }
    if (!chosen.quiet) {
        // Every side's stores are looked at before any side is written, so
        // that a failed one prints no report at all.
        for (const dump_session* session : sessions) {
            if (const int error = session->store_error()) {
                host::write_message(report_store_error(host::reason(error)));
                return status_trouble;
            }
        }
        output& out = state.report_file;
        if (const auto trouble = open_standard_output(out)) {
            return *trouble;
        }
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (!sessions[i]->write_checked(*out.sink, names[i])) {
                out.sink->close();
                host::write_message(report_store_error(host::reason(sessions[i]->store_error())));
                return status_trouble;
            }
        }
        // A ROM has no session of its own: its size and span stand for it.
        if (sessions.size() < names.size()) {
            write_rom_summary(*out.sink, names[1], b);
        }
        if (chosen.chips) {
            write_chips(*out.sink, a, chosen.fill, &b);
        }
        found = write_comparison(*out.sink, a, b, {names[0], names[1]});
        if (const auto trouble = flush_output(out)) {
            return *trouble;
        }
    } else {
        no_differences none;
        found = compare_memory(a, b, none);
    }
    return problems > 0 || !found.same() ? status_problems : status_sound;
}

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
    dump_session second({.report = report, .memory = true, .problem_lines = &state.other_problem_lines});
    dump_session* const sessions[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        if (!read_image(*files[i], state.read_buffer.bytes(), *sessions[i])) {
            host::write_message(read_error(names[i]->shown, host::reason(files[i]->error())));
            return status_trouble;
        }
        sessions[i]->finish();
    }
    const dump_session* const both[2] = {&first, &second};
    const std::string_view shown[2] = {names[0]->shown, names[1]->shown};
    return finish_comparison(chosen, state, both, shown, first.map()->memory(), second.map()->memory());
}

// Reads the image whole, checked as always, and the ROM, then compares the
// memory the image loads with the ROM's where the ROM is; 0 when it is the
// same and the image is sound.
int compare_with_rom(const options& chosen, run_state& state)
{
    std::optional<host::file> file = open_image(chosen.image);
    if (!file) {
        return status_trouble;
    }
    if (const auto trouble = check_streams(*file)) {
        return *trouble;
    }
    dump_session session({.report = !chosen.quiet, .memory = true, .problem_lines = &state.problem_lines});
    if (!read_image(*file, state.read_buffer.bytes(), session)) {
        host::write_message(read_error(chosen.image.shown, host::reason(file->error())));
        return status_trouble;
    }
    session.finish();
    const auto rom = std::make_unique<loaded_memory>();
    if (!load_compared_rom(chosen, *rom)) {
        return status_trouble;
    }
    const auto seen = std::make_unique<loaded_memory>(session.map()->memory());
    keep_where_loaded(*seen, *rom);
    const dump_session* const sessions[1] = {&session};
    const std::string_view shown[2] = {chosen.image.shown, chosen.compare_rom->shown};
    return finish_comparison(chosen, state, sessions, shown, *seen, *rom);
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
        if (chosen.compare) {
            return compare_images(chosen, state);
        }
        return chosen.compare_rom ? compare_with_rom(chosen, state) : dump_image(chosen, state);
    } catch (const std::bad_alloc&) {
        host::write_message(out_of_memory);
        return status_trouble;
    }
}

} // namespace romblk::dump
