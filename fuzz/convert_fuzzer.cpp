// Arbitrary bytes in as a HEX file, the whole conversion in memory, and the
// properties every image must have checked on the way out.

#include "driver.h"
#include "hex_input.h"
#include "image_format.h"
#include "memory_io.h"
#include "warnings.h"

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

struct conversion {
    romblk_test::bytes image;
    romblk_test::bytes warnings;
};

conversion convert_in_pieces(const std::vector<std::uint8_t>& input, std::size_t piece)
{
    romblk_test::memory_source source(input, piece);
    romblk_test::memory_sink image;
    romblk_test::memory_sink warnings;
    romblk::convert(source, image, warnings);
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

    // A record split over two reads takes the general path: same result.
    const conversion split = convert_in_pieces(input, 1 + size % 61);
    require(split.image == whole.image, "image does not depend on how the input is read");
    require(split.warnings == whole.warnings, "warnings do not depend on how the input is read");

    // The AVX2 and the SSE2 fast paths give the same blocks and warnings.
    const auto widest = romblk_test::run_input_pass(input, input.size() + 1, true);
    const auto narrower = romblk_test::run_input_pass(input, input.size() + 1, false);
    require(widest.blocks == narrower.blocks && widest.warnings == narrower.warnings,
            "the AVX2 fast path agrees with the SSE2 one");
    return 0;
}
