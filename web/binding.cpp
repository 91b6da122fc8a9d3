// SPDX-License-Identifier: MIT
// The web page's binding: the reading rules, the conversion and
// romblk-dump's model over the browser's bytes. A conversion pulls the HEX
// text through a reader the page gives (a Web Worker's synchronous reads
// of the file, a piece at a time); an image is fed to a dump a piece at a
// time. What the programs would write goes to the page as bytes and text,
// made by the same code and in the same words.
#include "binary_writer.h"
#include "chips.h"
#include "compare.h"
#include "convert.h"
#include "hex_writer.h"
#include "known_chips.h"
#include "report.h"
#include "romblk-dump/messages.h"
#include "romblk/input_words.h"
#include "romblk/messages.h"
#include "session.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using emscripten::val;

// A Uint8Array copy of bytes, which outlives the call.
val bytes_to_js(const std::uint8_t* data, std::size_t size)
{
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(size, data));
}

val bytes_to_js(const std::string& text)
{
    return bytes_to_js(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The HEX text from the page's reader: read(size) gives a Uint8Array of at
// most size bytes, empty at the end.
class page_source final : public romblk::byte_source {
public:
    explicit page_source(val reader) : reader_(std::move(reader)) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override
    {
        const val piece = reader_.call<val>("read", size);
        const auto got = piece["length"].as<std::size_t>();
        val(emscripten::typed_memory_view(got, data)).call<void>("set", piece);
        return got;
    }
    [[nodiscard]] bool failed() const override { return false; }

private:
    val reader_;
};

// Bytes handed to the page's writer a MiB at a time: write(Uint8Array),
// each piece a copy, so that the module's memory stays what it is however
// big the image.
class page_sink final : public romblk::byte_sink {
public:
    explicit page_sink(val writer) : writer_(std::move(writer)) { piece_.reserve(piece_size); }
    page_sink(const page_sink&) = delete;
    page_sink& operator=(const page_sink&) = delete;
    ~page_sink() { flush(); }
    void write(const std::uint8_t* data, std::size_t size) override
    {
        piece_.insert(piece_.end(), data, data + size);
        if (piece_.size() >= piece_size) {
            flush();
        }
    }
    void flush()
    {
        if (!piece_.empty()) {
            writer_.call<void>("write", bytes_to_js(piece_.data(), piece_.size()));
            piece_.clear();
        }
    }

private:
    static constexpr std::size_t piece_size = std::size_t{1} << 20;
    val writer_;
    std::vector<std::uint8_t> piece_;
};

// Bytes kept in memory: the page holds what it shows anyway.
class text_sink final : public romblk::byte_store {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        text.append(reinterpret_cast<const char*>(data), size);
    }
    bool copy_to(romblk::byte_sink& out) override
    {
        out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return true;
    }
    [[nodiscard]] int error() const override { return 0; }
    std::string text;
};

// romblk on the page's file: the image to the page's writer, romblk's
// messages and its status.
val convert_hex(val reader, val writer, const std::string& name)
{
    page_source hex(std::move(reader));
    page_sink image(std::move(writer));
    text_sink messages;
    std::vector<std::uint8_t> chunk(std::size_t{1} << 17);
    const romblk::conversion done = romblk::convert(hex, image, messages, chunk);
    image.flush();
    romblk::say_what_the_input_was(done, name, messages);
    val result = val::object();
    result.set("messages", messages.text);
    result.set("records", static_cast<double>(done.records));
    result.set("status", romblk::status_done);
    return result;
}

// The HEX of -x, its records in file order, the filler left out: the
// image pulled again through reader, the HEX to writer a MiB at a time, so
// that neither is kept whole in the module.
void image_hex(val reader, val writer)
{
    page_source image(std::move(reader));
    page_sink hex(std::move(writer));
    romblk::dump::dump_session session({.hex = &hex});
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    for (std::size_t got = image.read(chunk.data(), chunk.size()); got > 0;
         got = image.read(chunk.data(), chunk.size())) {
        session.feed(chunk.data(), got);
    }
    session.finish();
}

// One image read as romblk-dump reads it, with every section wanted, so
// that each of its outputs can be made once it is whole.
class image_dump {
public:
    explicit image_dump(unsigned fill)
        : fill_(static_cast<std::uint8_t>(fill)), session_({.report = true,
                                                            .blocks = true,
                                                            .picture = true,
                                                            .chips = true,
                                                            .fill = fill_,
                                                            .memory = true,
                                                            .block_lines = &blocks_,
                                                            .map_lines = &map_,
                                                            .problem_lines = &problems_})
    {
    }

    void feed(const val& piece)
    {
        const auto size = piece["length"].as<std::size_t>();
        buffer_.resize(size);
        val(emscripten::typed_memory_view(size, buffer_.data())).call<void>("set", piece);
        session_.feed(buffer_.data(), size);
    }

    void finish() { session_.finish(); }

    // The report as romblk-dump prints it with -b, -m and -c as asked.
    std::string report(const std::string& name, bool blocks, bool map, bool chips) const
    {
        text_sink out;
        session_.write_report(out, name, {blocks, map, chips});
        return out.text;
    }

    [[nodiscard]] int status() const
    {
        return session_.stats().problems > 0 ? romblk::dump::status_problems : romblk::dump::status_sound;
    }

    val memory_hex() const
    {
        text_sink out;
        romblk::dump::write_memory_hex(out, session_.map()->memory(), session_.map()->ends_in_filler());
        return bytes_to_js(out.text);
    }

    // The binary of -o over --from and --to (negative for none), or the
    // message that says why the range selects nothing.
    val binary(int from, int to) const
    {
        const auto given = [](int address) {
            return address < 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(address));
        };
        const auto range = romblk::dump::choose_binary_range(*session_.map(), given(from), given(to));
        val result = val::object();
        if (const std::string refused = romblk::dump::range_refused(range); !refused.empty()) {
            result.set("error", refused);
            return result;
        }
        text_sink out;
        romblk::dump::write_binary(out, session_.map()->memory(), range, fill_);
        result.set("bytes", bytes_to_js(out.text));
        return result;
    }

    // A machine's chip files: name and bytes each, and what --mame says.
    val mame(const std::string& machine_name) const
    {
        const auto* machine = romblk::dump::machine_named(machine_name);
        val result = val::object();
        if (machine == nullptr) {
            result.set("error", romblk::dump::unknown_machine(machine_name, romblk::dump::machine_names()));
            return result;
        }
        val files = val::array();
        std::string said;
        for (const auto& file : romblk::dump::chip_files_of(session_.map()->memory(), fill_, *machine)) {
            val one = val::object();
            one.set("name", std::string(file.chip.file));
            one.set("bytes", bytes_to_js(file.bytes.data(), file.bytes.size()));
            files.call<void>("push", one);
            if (file.loaded < file.bytes.size()) {
                said += romblk::dump::chip_partly_loaded(file.chip.file, file.loaded, file.bytes.size(), fill_);
            }
        }
        said += romblk::dump::machine_also_needs(*machine, machine->name);
        result.set("files", files);
        result.set("messages", said);
        return result;
    }

    // The comparison of this image's memory with other's, as --compare
    // prints it after both images' summaries; status as --compare's.
    val compare(const image_dump& other, const std::string& name, const std::string& other_name) const
    {
        text_sink out;
        session_.write_checked(out, name);
        other.session_.write_checked(out, other_name);
        const auto found = romblk::dump::write_comparison(out, session_.map()->memory(), other.session_.map()->memory(),
                                                          {name, other_name});
        val result = val::object();
        result.set("text", out.text);
        result.set("status", session_.stats().problems + other.session_.stats().problems > 0 || !found.same()
                                 ? romblk::dump::status_problems
                                 : romblk::dump::status_sound);
        return result;
    }

    // The comparison of this image's memory with a ROM binary loaded at
    // from, where the ROM is, as --compare-rom prints it; a ROM past 0xFFFF
    // gives the message that says so.
    val compare_rom(const val& piece, const std::string& name, const std::string& rom_name, unsigned from) const
    {
        const auto size = piece["length"].as<std::size_t>();
        std::vector<std::uint8_t> bytes(size);
        val(emscripten::typed_memory_view(size, bytes.data())).call<void>("set", piece);
        const auto rom = std::make_unique<romblk::dump::loaded_memory>();
        val result = val::object();
        if (bytes.empty()) {
            result.set("error", romblk::dump::rom_empty(rom_name));
            return result;
        }
        if (!romblk::dump::load_rom(*rom, from, bytes)) {
            result.set("error", romblk::dump::rom_past_end(rom_name, from));
            return result;
        }
        const auto seen = std::make_unique<romblk::dump::loaded_memory>(session_.map()->memory());
        romblk::dump::keep_where_loaded(*seen, *rom);
        text_sink out;
        session_.write_checked(out, name);
        romblk::dump::write_rom_summary(out, rom_name, *rom);
        const auto found = romblk::dump::write_comparison(out, *seen, *rom, {name, rom_name});
        result.set("text", out.text);
        result.set("status", session_.stats().problems > 0 || !found.same() ? romblk::dump::status_problems
                                                                            : romblk::dump::status_sound);
        return result;
    }

    // Machine names for the page's choice.
    static std::string machines() { return romblk::dump::machine_names(); }

private:
    std::uint8_t fill_;
    text_sink blocks_;
    text_sink map_;
    text_sink problems_;
    std::vector<std::uint8_t> buffer_;
    romblk::dump::dump_session session_;
};

} // namespace

EMSCRIPTEN_BINDINGS(romblk)
{
    emscripten::function("convertHex", &convert_hex);
    emscripten::function("imageHex", &image_hex);
    emscripten::class_<image_dump>("ImageDump")
        .constructor<unsigned>()
        .function("feed", &image_dump::feed)
        .function("finish", &image_dump::finish)
        .function("report", &image_dump::report)
        .function("status", &image_dump::status)
        .function("memoryHex", &image_dump::memory_hex)
        .function("binary", &image_dump::binary)
        .function("mame", &image_dump::mame)
        .function("compare", &image_dump::compare)
        .function("compareRom", &image_dump::compare_rom)
        .class_function("machines", &image_dump::machines);
}
