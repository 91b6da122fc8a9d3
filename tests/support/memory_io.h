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

// Hands out a byte area in pieces of at most piece bytes.
class memory_source final : public romblk::byte_source {
public:
    explicit memory_source(const std::vector<std::uint8_t>& data, std::size_t piece = SIZE_MAX)
        : data_(data), piece_(piece)
    {
    }

    std::size_t read(std::uint8_t* out, std::size_t size) override
    {
        const std::size_t n = std::min({size, piece_, data_.size() - pos_});
        if (n > 0) {
            std::memcpy(out, data_.data() + pos_, n);
        }
        pos_ += n;
        return n;
    }

    [[nodiscard]] bool failed() const override { return false; }

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

// The blocks and the warnings the input pass alone makes of input.
struct pass_output {
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> warnings;
};

// Runs the input pass over input handed to it in pieces of at most piece
// bytes, then writes out the last block.
inline pass_output run_input_pass(const std::vector<std::uint8_t>& input, std::size_t piece, bool allow_avx2 = true)
{
    memory_sink image;
    memory_sink warnings;
    romblk::block_writer writer(image);
    romblk::hex_pass pass(writer, warnings, allow_avx2);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        if (!pass.feed(input.data() + at, std::min(piece, input.size() - at))) {
            break;
        }
    }
    pass.finish();
    writer.flush_block();
    return {image.bytes, warnings.bytes};
}

} // namespace romblk_test
