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

// Builds HEX text in memory once per benchmark, then times how long the input pass takes to decode
// it and gather it into blocks. Each iteration feeds the whole text through a new pass and writer
// into sinks that only count bytes, so output costs almost nothing. The benchmarks are registered
// at run time, one for each runnable path and record size.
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
        // Wraps at 64 KiB: with 16-byte records, record 4096 is back at 0x0000. With 255, record
        // 257 starts at 0xFFFF and runs across the wrap.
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
        // The outer mask turns 256 into 00 when the sum's low byte is 0. For 16-byte record 1 the
        // sum is 0x558, giving A8.
        std::snprintf(field, sizeof field, "%02X", (256 - (sum & 0xFFU)) & 0xFFU);
        text += field;
        text += "\r\n";
    }
    return {text.begin(), text.end()};
}

// The input pass over records of one size on one path.
void input_pass(benchmark::State& state, romblk::fast_path path, std::size_t record_size)
{
    const auto text = hex_text(record_size, 100000);
    for (auto _ : state) {
        null_sink image;
        null_sink warnings;
        romblk::block_writer writer(image);
        romblk::hex_pass pass(writer, warnings, path);
        pass.feed(text.data(), text.size());
        pass.finish();
        // Writes the last, partly filled block, which finish() does not have the writer do here.
        writer.flush_block();
        benchmark::DoNotOptimize(image.written);
    }
    // Counts HEX characters read, not the bytes they decode to.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const romblk::fast_path path : romblk::runnable_fast_paths()) {
        // 255 is the most a two-digit count field can hold.
        for (const std::size_t size : {16, 32, 255}) {
            const std::string name = std::string("input_pass/") + romblk::name_of(path) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), input_pass, path, size);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
