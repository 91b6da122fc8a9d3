// SPDX-License-Identifier: MIT
// What an image loads, as romblk-dump reports it: the summary, the block
// list, the load map with its overlaps and the ROM filler, the memory
// picture and the verdict; and the 64 KiB memory as a loader leaves it.
#pragma once

#include "byte_io.h"
#include "image_reader.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace romblk::dump {

inline constexpr std::size_t address_space = 0x10000;

// The memory as the blocks leave it: the last byte loaded wins.
struct loaded_memory {
    std::array<std::uint8_t, address_space> bytes{};
    // How often each address was loaded, up to 255.
    std::array<std::uint8_t, address_space> loads{};
    // Whether the image ends in the ROM filler, loaded last over 0x3000-0x37FF.
    bool ends_in_filler = false;
};

// Where the report's sections go as the image is read; the summary and
// the picture are written once it has ended.
struct report_sinks {
    // The block list, or nullptr for none.
    byte_sink* blocks = nullptr;
    byte_sink& load_map;
    byte_sink& problems;
};

// An earlier range, named by its addresses, while it still owns some.
struct earlier_range {
    std::uint16_t start = 0;
    std::uint64_t bytes = 0;
    std::uint64_t owned = 0;
};

// Addresses of an earlier range that the current one loads over.
struct cover {
    std::uint32_t owner = 0;
    std::uint16_t first = 0;
    std::uint64_t length = 0;
    // Where in the current range the first of them was loaded.
    std::uint64_t position = 0;
    // The earlier range, as its line showed it.
    std::uint16_t earlier_start = 0;
    std::uint64_t earlier_bytes = 0;
};

// Contiguous blocks, joined.
struct load_range {
    std::uint32_t ordinal = 0;
    std::uint16_t start = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    // The 0xFF bytes that end it.
    std::uint64_t ff_tail = 0;
    std::vector<cover> covers;
    // Where its last blocks began, as far back as the filler's count needs.
    std::deque<std::uint64_t> recent_starts;
};

class image_report final : public image_events {
public:
    explicit image_report(report_sinks sinks);

    void leader(std::uint64_t zeros) override;
    void name(std::string_view name) override;
    void block(const image_block& block) override;
    void end_record(std::uint64_t offset, std::uint16_t entry) override;
    void problem(const image_problem& problem) override;

    // Ends the image: the last range of the load map, and the ROM filler.
    void finish();

    void write_summary(byte_sink& out, const std::string& file_name, std::uint64_t size) const;
    void write_picture(byte_sink& out) const;
    void write_verdict(byte_sink& out) const;
    [[nodiscard]] std::uint64_t problems() const { return problems_; }
    [[nodiscard]] const loaded_memory& memory() const { return *memory_; }

private:
    void load(const image_block& block);
    void load_segment(std::uint16_t address, const std::uint8_t* data, std::size_t size, std::uint64_t position);
    void take_over(std::uint16_t address, std::uint64_t position);
    void close_range(bool last);
    void write_range(std::uint16_t start, std::uint64_t bytes, std::uint64_t blocks, bool filler);
    void write_covers(std::uint64_t from, std::uint64_t to, bool filler);

    report_sinks sinks_;
    std::unique_ptr<loaded_memory> memory_;
    // Which range last loaded each address: its ordinal, 0 for none.
    std::unique_ptr<std::array<std::uint32_t, address_space>> owners_;
    std::unordered_map<std::uint32_t, earlier_range> earlier_;
    std::optional<load_range> current_;
    std::uint32_t ranges_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t problems_ = 0;
    std::optional<std::uint64_t> leader_zeros_;
    std::optional<std::string> name_;
    std::optional<std::uint16_t> entry_;
    bool wrote_map_heading_ = false;
};

} // namespace romblk::dump
