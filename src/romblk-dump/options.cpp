// SPDX-License-Identifier: MIT
#include "options.h"

#include "chips.h"
#include "messages.h"

#include <charconv>

namespace romblk::dump {

namespace {

// Turns the command line into an options record or one error message, where an empty message means
// success. The parser looks each option up in a table, by letter or by long name, finds its value
// and hands both to one function that stores it. Reading stops at the first error. Conflicts
// between options are checked only after the last argument, so the order in which options are
// given doesn't matter there.
enum class option_id {
    blocks,
    map,
    chips,
    compare,
    compare_rom,
    hex,
    binary,
    memory_hex,
    mame,
    machine,
    from,
    to,
    fill,
    quiet,
    help,
    version,
};

// A short_name of '\0' marks an option that has only its long form. takes_value decides whether
// the parser looks for a value at all.
struct option_spec {
    option_id id;
    char short_name;
    std::string_view long_name;
    bool takes_value;
};

// The order here is also the order in which an ambiguous start lists its candidates.
constexpr option_spec option_specs[] = {
    {option_id::blocks, 'b', "blocks", false},
    {option_id::map, 'm', "map", false},
    {option_id::chips, 'c', "chips", false},
    {option_id::compare, '\0', "compare", true},
    {option_id::compare_rom, '\0', "compare-rom", true},
    {option_id::hex, 'x', "hex", true},
    {option_id::binary, 'o', "binary", true},
    {option_id::memory_hex, '\0', "memory-hex", true},
    {option_id::mame, '\0', "mame", true},
    {option_id::machine, '\0', "machine", true},
    {option_id::from, '\0', "from", true},
    {option_id::to, '\0', "to", true},
    {option_id::fill, '\0', "fill", true},
    {option_id::quiet, 'q', "quiet", false},
    {option_id::help, '\0', "help", false},
    {option_id::version, '\0', "version", false},
};

const option_spec* by_short(char name)
{
    for (const option_spec& spec : option_specs) {
        if (spec.short_name == name) {
            return &spec;
        }
    }
    return nullptr;
}

// A long option by its name or an unambiguous start of it, as GNU allows;
// where the start fits several, the message that names them.
const option_spec* by_long(std::string_view name, std::string& error)
{
    const option_spec* found = nullptr;
    std::string possibilities;
    int matches = 0;
    for (const option_spec& spec : option_specs) {
        // A whole name wins at once, even where it also starts another: --compare is not ambiguous
        // with --compare-rom.
        if (spec.long_name == name) {
            return &spec;
        }
        // For "ma" this fits map, mame and machine, so matches ends at 3 and the call fails; "fi"
        // fits fill alone.
        if (spec.long_name.starts_with(name)) {
            found = &spec;
            ++matches;
            possibilities += " '--" + std::string(spec.long_name) + "'";
        }
    }
    if (matches > 1) {
        error = ambiguous_option("--" + std::string(name), possibilities);
        return nullptr;
    }
    if (found == nullptr) {
        error = unknown_option("--" + std::string(name));
    }
    return found;
}

// Sets one option; an error message, or empty.
std::string apply(options& chosen, const option_spec& spec, const host::argument& value)
{
    // A repeated option overwrites what the earlier one stored, so the last value counts.
    switch (spec.id) {
    case option_id::blocks:
        chosen.blocks = true;
        break;
    case option_id::map:
        chosen.map = true;
        break;
    case option_id::chips:
        chosen.chips = true;
        break;
    case option_id::quiet:
        chosen.quiet = true;
        break;
    case option_id::help:
        chosen.help = true;
        break;
    case option_id::version:
        chosen.version = true;
        break;
    case option_id::hex:
        chosen.hex_file = operand_of(value, standard_output_name);
        break;
    case option_id::binary:
        chosen.binary_file = operand_of(value, standard_output_name);
        break;
    case option_id::memory_hex:
        chosen.memory_hex_file = operand_of(value, standard_output_name);
        break;
    case option_id::compare:
        chosen.compare = operand_of(value, standard_input_name);
        break;
    case option_id::compare_rom:
        chosen.compare_rom = operand_of(value, standard_input_name);
        break;
    case option_id::mame:
        chosen.mame_folder = operand_of(value, standard_output_name);
        break;
    case option_id::machine:
        // Checked while reading, so that a wrong name gets the list of known ones.
        if (machine_named(value.shown) == nullptr) {
            return unknown_machine(value.shown, machine_names());
        }
        chosen.machine = value.shown;
        chosen.machine_given = true;
        break;
    case option_id::from:
    case option_id::to: {
        const auto address = parse_number(value.shown, 0xFFFF);
        if (!address) {
            // The bound of 0xFFFF passed above is what makes this cast lossless.
            return bad_address(value.shown);
        }
        (spec.id == option_id::from ? chosen.from : chosen.to) = static_cast<std::uint16_t>(*address);
        break;
    }
    case option_id::fill: {
        const auto byte = parse_number(value.shown, 0xFF);
        if (!byte) {
            return bad_fill(value.shown);
        }
        chosen.fill = static_cast<std::uint8_t>(*byte);
        break;
    }
    }
    return {};
}

// What the options say together: checked once all are read.
std::string check_together(const options& chosen)
{
    // Equal addresses pass: --to is included, so they select a single address.
    if (chosen.from && chosen.to && *chosen.from > *chosen.to) {
        return from_above_to(*chosen.from, *chosen.to);
    }
    if (chosen.mame_folder && chosen.mame_folder->standard) {
        return mame_not_standard_output;
    }
    if (chosen.compare && chosen.compare_rom) {
        return compare_twice;
    }
    // With neither option given this refers to the empty compare_rom, and the tests of other below
    // skip both the checks and the name.
    const std::optional<operand>& other = chosen.compare ? chosen.compare : chosen.compare_rom;
    const std::string_view comparing = chosen.compare ? "--compare" : "--compare-rom";
    // --chips and --quiet are not refused here, so they may go with a comparison.
    if (other && (chosen.blocks || chosen.map || chosen.hex_file || chosen.binary_file || chosen.memory_hex_file ||
                  chosen.mame_folder)) {
        return compare_alone(comparing);
    }
    if (other && other->standard && chosen.image.standard) {
        return both_standard_input(comparing);
    }
    // machine_given tells a machine that was asked for from the default, which needs no --mame or
    // --compare-rom.
    if (chosen.machine_given && !chosen.mame_folder && !chosen.compare_rom) {
        return machine_alone;
    }
    return {};
}

} // namespace

// The entries point into chosen, so they change its fields directly and must not outlive it.
// --mame is left out, as it names a folder.
std::array<output_option, output_count> output_files(options& chosen)
{
    return {{{"-x", &chosen.hex_file}, {"-o", &chosen.binary_file}, {"--memory-hex", &chosen.memory_hex_file}}};
}

std::array<const_output_option, output_count> output_files(const options& chosen)
{
    return {{{"-x", &chosen.hex_file}, {"-o", &chosen.binary_file}, {"--memory-hex", &chosen.memory_hex_file}}};
}

// Only a lone "-" means the standard stream; the caller's name for that stream then replaces it in
// what is shown.
operand operand_of(const host::argument& arg, std::string_view standard_name)
{
    const bool standard = arg.shown == "-";
    return {arg, standard, standard ? std::string(standard_name) : arg.shown};
}

std::optional<unsigned> parse_number(std::string_view text, unsigned largest)
{
    int base = 10;
    // A bare "0x" is too short for this branch and fails as decimal, stopping at the x. A leading
    // zero alone doesn't change the base: "010" is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned value = 0;
    const char* const end = text.data() + text.size();
    const auto [stopped, error] = std::from_chars(text.data(), end, value, base);
    // The whole text must be used up, so "12k" fails. The error test can't be dropped: on overflow
    // from_chars leaves value at 0, which would pass the range test.
    if (text.empty() || error != std::errc{} || stopped != end || value > largest) {
        return std::nullopt;
    }
    return value;
}

parsed_options parse_options(std::span<const host::argument> args)
{
    parsed_options result;
    options& chosen = result.chosen;
    // The default image stands until an operand replaces it.
    chosen.image = operand_of({image_file_name, image_file_name}, standard_input_name);
    bool image_given = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const host::argument& arg = args[i];
        const std::string& text = arg.shown;
        // An empty argument counts as an operand too, and after "--" so does "-b".
        if (options_ended || text == "-" || !text.starts_with("-")) {
            if (image_given) {
                result.error = extra_operand(text);
            }
            chosen.image = operand_of(arg, standard_input_name);
            image_given = true;
            continue;
        }
        if (text == "--") {
            options_ended = true;
            continue;
        }
        if (text.starts_with("--")) {
            const std::size_t equals = text.find('=');
            // For "--hex=out.hex" the '=' is at 5, so the name is the 3 characters from 2, and the
            // value starts at 6.
            const std::string name = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const option_spec* spec = by_long(name, result.error);
            // by_long has already set the error, which ends the loop.
            if (spec == nullptr) {
                continue;
            }
            const std::string whole = "--" + std::string(spec->long_name);
            // Messages from here on give the full name, even if only its start was typed.
            if (!spec->takes_value && equals != std::string::npos) {
                result.error = unwanted_value(whole);
            } else if (spec->takes_value && equals != std::string::npos) {
                result.error = apply(chosen, *spec, host::argument_tail(arg, equals + 1));
            } else if (spec->takes_value && i + 1 < args.size()) {
                // The next argument is taken as the value whatever it looks like: "--hex -b" names
                // a file "-b". Advancing i keeps it from being read again as an option.
                result.error = apply(chosen, *spec, args[++i]);
            } else if (spec->takes_value) {
                result.error = missing_value(whole);
            } else {
                result.error = apply(chosen, *spec, {});
            }
            continue;
        }
        // Short options bundle: -bm, -xout.hex, -x out.hex.
        for (std::size_t at = 1; at < text.size() && result.error.empty(); ++at) {
            const option_spec* spec = by_short(text[at]);
            if (spec == nullptr) {
                result.error = unknown_option(std::string("-") + text[at]);
            } else if (!spec->takes_value) {
                result.error = apply(chosen, *spec, {});
            } else if (at + 1 < text.size()) {
                // The rest of the argument is the value, so no more letters are read from it:
                // "-bxout.hex" sets b, then gives x "out.hex". An '=' has no meaning here and
                // would become part of the value.
                result.error = apply(chosen, *spec, host::argument_tail(arg, at + 1));
                break;
            } else if (i + 1 < args.size()) {
                // This letter is the last of its bundle, so the inner loop ends by itself.
                result.error = apply(chosen, *spec, args[++i]);
            } else {
                result.error = missing_value(std::string("-") + text[at]);
            }
        }
    }
    // An earlier error is kept, and half-read options are not checked against each other.
    if (result.error.empty()) {
        result.error = check_together(chosen);
    }
    return result;
}

} // namespace romblk::dump
