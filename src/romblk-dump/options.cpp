// SPDX-License-Identifier: MIT
#include "options.h"

#include "format.h"
#include "messages.h"

#include <cstdio>
#include <string_view>

namespace romblk::dump {

namespace {

std::string with_name(const char* format, std::string_view name)
{
    const std::string shown(name);
    const int size = std::snprintf(nullptr, 0, format, shown.c_str());
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, shown.c_str());
    text.pop_back();
    return text;
}

// A number in hexadecimal after 0x, else in decimal, up to largest.
std::optional<unsigned> number(std::string_view text, unsigned largest)
{
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > largest) {
            return std::nullopt;
        }
    }
    return value;
}

enum class option_id { blocks, map, hex, binary, from, to, fill, quiet, help, version };

struct option_spec {
    option_id id;
    char short_name;
    std::string_view long_name;
    bool takes_value;
};

constexpr option_spec option_specs[] = {
    {option_id::blocks, 'b', "blocks", false}, {option_id::map, 'm', "map", false},
    {option_id::hex, 'x', "hex", true},        {option_id::binary, 'o', "binary", true},
    {option_id::from, '\0', "from", true},     {option_id::to, '\0', "to", true},
    {option_id::fill, '\0', "fill", true},     {option_id::quiet, 'q', "quiet", false},
    {option_id::help, '\0', "help", false},    {option_id::version, '\0', "version", false},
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

// A long option by its name or an unambiguous start of it, as GNU allows.
const option_spec* by_long(std::string_view name)
{
    const option_spec* found = nullptr;
    for (const option_spec& spec : option_specs) {
        if (spec.long_name == name) {
            return &spec;
        }
        if (spec.long_name.starts_with(name)) {
            if (found != nullptr) {
                return nullptr;
            }
            found = &spec;
        }
    }
    return found;
}

// Sets one option; an error message, or empty.
std::string apply(options& chosen, const option_spec& spec, const host::argument& value)
{
    switch (spec.id) {
    case option_id::blocks:
        chosen.blocks = true;
        break;
    case option_id::map:
        chosen.map = true;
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
        chosen.hex_file = value;
        break;
    case option_id::binary:
        chosen.binary_file = value;
        break;
    case option_id::from:
    case option_id::to: {
        const auto address = number(value.shown, 0xFFFF);
        if (!address) {
            return with_name(bad_address, value.shown);
        }
        (spec.id == option_id::from ? chosen.from : chosen.to) = static_cast<std::uint16_t>(*address);
        break;
    }
    case option_id::fill: {
        const auto byte = number(value.shown, 0xFF);
        if (!byte) {
            return with_name(bad_fill, value.shown);
        }
        chosen.fill = static_cast<std::uint8_t>(*byte);
        break;
    }
    }
    return {};
}

// The part of an argument after its first characters, as an argument of its own.
host::argument rest_of(const host::argument& arg, std::size_t from)
{
    const std::string rest = arg.shown.substr(from);
#ifdef _WIN32
    // Shown as UTF-8, the name's own encoding there.
    return {std::filesystem::path(std::u8string(rest.begin(), rest.end())), rest};
#else
    return {std::filesystem::path(rest), rest};
#endif
}

// What the options say together: checked once all are read.
std::string check_together(const options& chosen)
{
    if (chosen.from && chosen.to && *chosen.from > *chosen.to) {
        return from_above_to;
    }
    if (chosen.hex_file && chosen.binary_file && is_standard_stream(*chosen.hex_file) &&
        is_standard_stream(*chosen.binary_file)) {
        return both_to_standard_output;
    }
    return {};
}

} // namespace

parsed_options parse_options(std::span<const host::argument> args)
{
    parsed_options result;
    options& chosen = result.chosen;
    bool image_given = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const host::argument& arg = args[i];
        const std::string& text = arg.shown;
        if (options_ended || text == "-" || !text.starts_with("-")) {
            if (image_given) {
                result.error = with_name(extra_operand, text);
            }
            chosen.image = arg;
            image_given = true;
            continue;
        }
        if (text == "--") {
            options_ended = true;
            continue;
        }
        if (text.starts_with("--")) {
            const std::size_t equals = text.find('=');
            const std::string name = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const option_spec* spec = by_long(name);
            if (spec == nullptr) {
                result.error = with_name(unknown_option, text.substr(0, equals));
            } else if (!spec->takes_value && equals != std::string::npos) {
                result.error = with_name(unwanted_value, "--" + std::string(spec->long_name));
            } else if (spec->takes_value && equals != std::string::npos) {
                result.error = apply(chosen, *spec, rest_of(arg, equals + 1));
            } else if (spec->takes_value && i + 1 < args.size()) {
                result.error = apply(chosen, *spec, args[++i]);
            } else if (spec->takes_value) {
                result.error = with_name(missing_value, "--" + std::string(spec->long_name));
            } else {
                result.error = apply(chosen, *spec, {});
            }
            continue;
        }
        // Short options bundle: -bm, -xout.hex, -x out.hex.
        for (std::size_t at = 1; at < text.size() && result.error.empty(); ++at) {
            const option_spec* spec = by_short(text[at]);
            if (spec == nullptr) {
                result.error = with_name(unknown_option, std::string("-") + text[at]);
            } else if (!spec->takes_value) {
                result.error = apply(chosen, *spec, {});
            } else if (at + 1 < text.size()) {
                result.error = apply(chosen, *spec, rest_of(arg, at + 1));
                break;
            } else if (i + 1 < args.size()) {
                result.error = apply(chosen, *spec, args[++i]);
            } else {
                result.error = with_name(missing_value, std::string("-") + text[at]);
            }
        }
    }
    if (result.error.empty()) {
        result.error = check_together(chosen);
    }
    return result;
}

} // namespace romblk::dump
