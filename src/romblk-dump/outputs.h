// SPDX-License-Identifier: MIT
// The image turned back into files: Intel HEX of the loaded bytes in file
// order, and the loaded memory as a raw binary.
#pragma once

#include "byte_io.h"
#include "report.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace romblk::dump {

// Writes each block as type 00 records of at most 16 bytes that never cross
// its end, CR LF, and an end-of-file record last. The ROM filler that ends
// a romblk image is left out, since romblk adds it again: 0xFF bytes are
// held back while they may still be that filler.
class hex_output {
public:
    explicit hex_output(byte_sink& out) : out_(out) {}

    void block(std::uint16_t address, std::span<const std::uint8_t> data);
    // Ends the file: the held-back bytes unless they are the filler, then
    // the end-of-file record.
    void finish();

private:
    // 0xFF bytes held back, one piece a block.
    struct held_piece {
        std::uint16_t address;
        std::size_t size;
    };

    void hold(std::uint16_t address, std::size_t size);
    void release_all();
    void records(std::uint16_t address, const std::uint8_t* data, std::size_t size);

    byte_sink& out_;
    std::deque<held_piece> held_;
    std::size_t held_size_ = 0;
};

// What the reader finds, to the report and, where there is one, the HEX output.
class report_and_hex final : public image_events {
public:
    report_and_hex(image_report& report, hex_output* hex) : report_(report), hex_(hex) {}
    void leader(std::uint64_t zeros) override { report_.leader(zeros); }
    void name(std::string_view name) override { report_.name(name); }
    void block(const image_block& block) override
    {
        report_.block(block);
        if (hex_ != nullptr) {
            hex_->block(block.address, block.data);
        }
    }
    void end_record(std::uint64_t offset, std::uint16_t entry) override { report_.end_record(offset, entry); }
    void problem(const image_problem& problem) override { report_.problem(problem); }

private:
    image_report& report_;
    hex_output* hex_;
};

// Writes memory from first to last, both included, unloaded addresses as fill.
void write_binary(byte_sink& out, const loaded_memory& memory, std::uint16_t first, std::uint16_t last,
                  std::uint8_t fill);

// The range a binary covers by default: lowest to highest loaded address;
// empty when nothing is loaded.
std::optional<std::pair<std::uint16_t, std::uint16_t>> loaded_range(const loaded_memory& memory);

} // namespace romblk::dump
