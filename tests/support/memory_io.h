// SPDX-License-Identifier: MIT
#pragma once

#include "block_image.h"
#include "driver.h"
#include "hex_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace romblk_test {

// Collects everything written to it.
class memory_sink final : public romblk::byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    std::vector<std::uint8_t> bytes;
};

// Hands out a byte area in pieces of at most piece bytes; with fail_at,
// that read and all after it fail instead (the first read is read 1).
class memory_source final : public romblk::byte_source {
public:
    explicit memory_source(const std::vector<std::uint8_t>& data, std::size_t piece = SIZE_MAX,
                           std::size_t fail_at = SIZE_MAX)
        : data_(data), piece_(piece), fail_at_(fail_at)
    {
    }

    std::size_t read(std::uint8_t* out, std::size_t size) override
    {
        if (++reads_ >= fail_at_) {
            failed_ = true;
            return 0;
        }
        const std::size_t n = std::min({size, piece_, data_.size() - pos_});
        if (n > 0) {
            std::memcpy(out, data_.data() + pos_, n);
        }
        pos_ += n;
        return n;
    }

    [[nodiscard]] bool failed() const override { return failed_; }
    [[nodiscard]] std::size_t reads() const { return reads_; }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t piece_;
    std::size_t fail_at_;
    std::size_t pos_ = 0;
    std::size_t reads_ = 0;
    bool failed_ = false;
};

// Every fast path this build and processor can run, none first.
inline std::vector<romblk::fast_path> runnable_paths()
{
    std::vector<romblk::fast_path> paths;
    for (const auto path :
         {romblk::fast_path::none, romblk::fast_path::table, romblk::fast_path::sse2, romblk::fast_path::avx2}) {
        if (romblk::can_run(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

// The blocks and the warnings the input pass alone makes of input.
struct pass_output {
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> warnings;
};

// Runs the input pass over input handed to it in pieces of at most piece
// bytes, each an exact-size heap copy so that a sanitizer sees any read past
// it, then writes out the last block.
inline pass_output run_input_pass(const std::vector<std::uint8_t>& input, std::size_t piece, romblk::fast_path path)
{
    memory_sink image;
    memory_sink warnings;
    romblk::block_writer writer(image);
    romblk::hex_pass pass(writer, warnings, path);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        const auto from = input.begin() + static_cast<std::ptrdiff_t>(at);
        const std::vector<std::uint8_t> part(from,
                                             from + static_cast<std::ptrdiff_t>(std::min(piece, input.size() - at)));
        if (!pass.feed(part.data(), part.size())) {
            break;
        }
    }
    pass.finish();
    writer.flush_block();
    return {image.bytes, warnings.bytes};
}

} // namespace romblk_test
