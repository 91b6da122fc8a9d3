// SPDX-License-Identifier: MIT
// The input pass alone on HEX text in memory: MB/s of the line decoder and
// the block gathering, without file I/O.

#include "block_image.h"
#include "hex_input.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class null_sink final : public romblk::byte_sink {
public:
    void write(const std::uint8_t* /*data*/, std::size_t size) override { written += size; }
    std::size_t written = 0;
};

// Records of per_record bytes for 0x0000-0xFFFF, repeated, with CRLF ends.
std::vector<std::uint8_t> hex_text(std::size_t per_record, std::size_t records)
{
    std::string text;
    char field[3];
    for (std::size_t r = 0; r < records; ++r) {
        const auto address = static_cast<unsigned>((r * per_record) & 0xFFFFU);
        unsigned sum = static_cast<unsigned>(per_record) + (address >> 8U) + (address & 0xFFU);
        text += ':';
        for (const unsigned v : {static_cast<unsigned>(per_record), address >> 8U, address & 0xFFU, 0U}) {
            std::snprintf(field, sizeof field, "%02X", v);
            text += field;
        }
        for (std::size_t i = 0; i < per_record; ++i) {
            const auto v = static_cast<unsigned>((r * 31 + i * 7) & 0xFFU);
            sum += v;
            std::snprintf(field, sizeof field, "%02x", v);
            text += field;
        }
        std::snprintf(field, sizeof field, "%02X", (256 - (sum & 0xFFU)) & 0xFFU);
        text += field;
        text += "\r\n";
    }
    return {text.begin(), text.end()};
}

// Arguments: the record size, and the fast path as its number in fast_path.
void input_pass(benchmark::State& state)
{
    const auto text = hex_text(static_cast<std::size_t>(state.range(0)), 100000);
    const auto path = static_cast<romblk::fast_path>(state.range(1));
    if (!romblk::can_run(path)) {
        state.SkipWithError("this host cannot run the path");
        return;
    }
    state.SetLabel(romblk::name_of(path));
    for (auto _ : state) {
        null_sink image;
        null_sink warnings;
        romblk::block_writer writer(image);
        romblk::hex_pass pass(writer, warnings, path);
        pass.feed(text.data(), text.size());
        pass.finish();
        writer.flush_block();
        benchmark::DoNotOptimize(image.written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(input_pass)->ArgsProduct({{16, 32, 255}, {0, 1, 2, 3}});

} // namespace

BENCHMARK_MAIN();
