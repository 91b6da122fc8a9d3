// SPDX-License-Identifier: MIT
// Arbitrary bytes in as a HEX file, the whole conversion in memory, and the
// properties every image must have checked on the way out.

#include "convert.h"
#include "hex_input.h"
#include "image_format.h"
#include "memory_io.h"
#include "reference_pass.h"
#include "warnings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

struct conversion {
    romblk_test::bytes image;
    romblk_test::bytes warnings;
};

conversion convert_in_pieces(const std::vector<std::uint8_t>& input, std::size_t piece)
{
    romblk_test::memory_source source(input, piece);
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk_test::convert(source, image, warnings);
    return {image.bytes, warnings.bytes};
}

// Decodes each line from an exact-size heap copy, so that the sanitizer
// catches a read past its end.
void decode_each_line(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, 256> record_data{};
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n' && end - start < romblk::line_piece_max) {
            ++end;
        }
        const std::size_t stop = end < size ? end + 1 : end;
        const std::vector<char> line(data + start, data + stop);
        (void)romblk::decode_line(std::string_view(line.data(), line.size()), record_data);
        start = stop;
    }
}

// The memory a list of runs leaves, loaded in order onto fill, and how many
// bytes they hold.
std::pair<std::array<std::uint8_t, 0x10000>, std::size_t> load_runs(const std::vector<romblk_test::placed_run>& runs)
{
    std::array<std::uint8_t, 0x10000> memory{};
    std::size_t total = 0;
    for (const auto& run : runs) {
        for (std::size_t i = 0; i < run.data.size(); ++i) {
            memory[(run.address + i) & 0xFFFFU] = run.data[i];
        }
        total += run.data.size();
    }
    return {memory, total};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> input(data, data + size);
    decode_each_line(data, size);

    const conversion whole = convert_in_pieces(input, input.size() + 1);
    const auto parsed = romblk_test::parse_image(whole.image);
    require(parsed.error.empty(), "image is well formed: name record, sound blocks, end record");
    const auto memory = romblk_test::load(parsed.blocks);
    for (std::size_t address = 0x3000; address < 0x3800; ++address) {
        require(memory[address] == 0xFF, "filler covers 0x3000-0x37FF last");
    }
    require(romblk_test::only_warning_lines(std::string(whole.warnings.begin(), whole.warnings.end())),
            "warnings are well formed");

    // Expected values from a model of the reading rules: the same warnings,
    // a checksum warning exactly for the records whose bytes do not add up to
    // 0, and the same bytes at the same addresses.
    auto expected = romblk_test::reference_pass(input);
    require(std::string(whole.warnings.begin(), whole.warnings.end()) == expected.warnings,
            "warnings are those of the reading rules");
    for (std::size_t i = 0; i < 8; ++i) {
        expected.runs.push_back({static_cast<std::uint16_t>(0x3000 + 256 * i), romblk_test::bytes(256, 0xFF)});
    }
    const auto [expected_memory, expected_total] = load_runs(expected.runs);
    std::size_t total = 0;
    for (const auto& block : parsed.blocks) {
        total += block.data.size();
    }
    require(memory == expected_memory && total == expected_total, "image holds the bytes the records place");

    // romblk-dump reads the image as sound, and its HEX converts back to the
    // same image byte for byte.
    const romblk_test::dump_output dumped = romblk_test::dump_in_memory(whole.image);
    require(dumped.problems == 0, "romblk-dump finds the image sound");
    const conversion again = convert_in_pieces(romblk_test::from_string(dumped.hex), dumped.hex.size() + 1);
    require(again.image == whole.image, "the image's HEX converts back to the same image");
    require(again.warnings.empty(), "the image's HEX draws no warnings");

    // A record split over two reads goes by the plain rules: same result.
    const conversion split = convert_in_pieces(input, 1 + size % 61);
    require(split.image == whole.image, "image does not depend on how the input is read");
    require(split.warnings == whole.warnings, "warnings do not depend on how the input is read");

    // Every fast path gives the blocks and warnings of the plain path.
    const auto plain = romblk_test::run_input_pass(input, input.size() + 1, romblk::fast_path::none);
    for (const auto path : romblk::runnable_fast_paths()) {
        for (const std::size_t piece : {input.size() + 1, 1 + size % 67}) {
            const auto fast = romblk_test::run_input_pass(input, piece, path);
            require(fast.blocks == plain.blocks && fast.warnings == plain.warnings,
                    "every fast path agrees with the plain rules");
        }
    }
    return 0;
}
