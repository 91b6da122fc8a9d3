// SPDX-License-Identifier: MIT
// Arbitrary bytes in as a block image, read by romblk-dump's reader and
// report in memory, and judged by the tests' own reader of the format.

#include "image_format.h"
#include "memory_io.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// The memory the dump reports, unloaded addresses as 0.
std::array<std::uint8_t, 0x10000> loaded_or_zero(const romblk::dump::loaded_memory& memory)
{
    std::array<std::uint8_t, 0x10000> bytes{};
    for (std::size_t a = 0; a < bytes.size(); ++a) {
        bytes[a] = memory.loads[a] != 0 ? memory.bytes[a] : 0;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const romblk_test::bytes image(data, data + size);
    const romblk_test::dump_output whole = romblk_test::dump_in_memory(image);

    // However the file arrives, the report and the HEX are the same.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{262}}) {
        const romblk_test::dump_output pieces = romblk_test::dump_in_memory(image, piece);
        require(pieces.report == whole.report, "the report depends on how the image is read");
        require(pieces.hex == whole.hex, "the HEX depends on how the image is read");
    }

    // A well-formed image by the tests' reader is sound, and loads its blocks.
    const romblk_test::parsed_image judged = romblk_test::parse_image(image);
    if (judged.error.empty()) {
        require(whole.problems == 0, "a well-formed image draws a problem");
        require(loaded_or_zero(whole.memory) == romblk_test::load(judged.blocks), "the memory differs from the blocks");
    }
    // A sound image with the usual name and end record is well formed.
    const romblk_test::bytes usual_name = {0x55, 'M', '1', 'L', '2', 'R', 'M'};
    const bool usual = size >= 10 && std::equal(usual_name.begin(), usual_name.end(), image.begin()) &&
                       image[size - 3] == 0x78 && image[size - 2] == 0 && image[size - 1] == 0;
    if (whole.problems == 0 && usual) {
        require(judged.error.empty(), "an image with a problem is called sound");
    }
    require((whole.problems == 0) == (whole.report.find("\nsound\n") != std::string::npos),
            "the verdict does not match the problems");

    // The HEX, converted again, loads the same memory, with the filler on top.
    if (whole.problems == 0) {
        const romblk_test::bytes hex_bytes = romblk_test::from_string(whole.hex);
        romblk_test::memory_source hex(hex_bytes);
        romblk_test::memory_sink again;
        romblk_test::memory_sink warnings;
        romblk_test::convert(hex, again, warnings);
        require(warnings.bytes.empty(), "the HEX draws warnings");
        const romblk_test::parsed_image converted = romblk_test::parse_image(again.bytes);
        require(converted.error.empty(), "the HEX converts to a bad image");
        auto expected = loaded_or_zero(whole.memory);
        std::fill(expected.begin() + 0x3000, expected.begin() + 0x3800, 0xFF);
        require(romblk_test::load(converted.blocks) == expected, "the HEX loads other bytes");
    }
    return 0;
}
