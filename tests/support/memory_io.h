// SPDX-License-Identifier: MIT
#pragma once

#include "block_image.h"
#include "convert.h"
#include "file_io.h"
#include "hex_input.h"
#include "image_reader.h"
#include "session.h"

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

// The conversion run over memory, with a read buffer of the program's size.
inline romblk::conversion convert(romblk::byte_source& hex, romblk::byte_sink& image, romblk::byte_sink& warnings)
{
    std::vector<std::uint8_t> chunk(romblk::host::read_size);
    return romblk::convert(hex, image, warnings, chunk);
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

// Keeps everything written to it, as romblk-dump's report stores do.
class memory_store final : public romblk::byte_store {
public:
    void write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    bool copy_to(romblk::byte_sink& out) override
    {
        out.write(bytes.data(), bytes.size());
        return true;
    }
    [[nodiscard]] int error() const override { return 0; }
    std::vector<std::uint8_t> bytes;
};

// What romblk-dump makes of an image read in pieces of at most piece bytes.
struct dump_output {
    // Summary, block list, load map, picture, verdict and problems, in order.
    std::string report;
    std::string hex;
    std::uint64_t problems = 0;
    romblk::dump::loaded_memory memory;
    bool ends_in_filler = false;
};

// romblk-dump's session over memory, with the block list and the picture:
// the same wiring and order as the program's.
inline dump_output dump_in_memory(const std::vector<std::uint8_t>& image, std::size_t piece = SIZE_MAX)
{
    memory_store block_lines;
    memory_store map_lines;
    memory_store problem_lines;
    memory_sink hex_text;
    romblk::dump::dump_session session({.report = true,
                                        .blocks = true,
                                        .picture = true,
                                        .memory = true,
                                        .block_lines = &block_lines,
                                        .map_lines = &map_lines,
                                        .problem_lines = &problem_lines,
                                        .hex = &hex_text});
    for (std::size_t at = 0; at < image.size(); at += piece) {
        const std::vector<std::uint8_t> part(image.begin() + static_cast<std::ptrdiff_t>(at),
                                             image.begin() +
                                                 static_cast<std::ptrdiff_t>(at + std::min(piece, image.size() - at)));
        session.feed(part.data(), part.size());
    }
    session.finish();
    memory_sink out;
    session.write_report(out, "image");
    return {std::string(out.bytes.begin(), out.bytes.end()), std::string(hex_text.bytes.begin(), hex_text.bytes.end()),
            session.stats().problems, session.map()->memory(), session.map()->ends_in_filler()};
}

} // namespace romblk_test
