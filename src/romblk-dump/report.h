// SPDX-License-Identifier: MIT
// romblk-dump's report as text: the summary, the block list, the load
// map's lines, the chips, the memory picture, the verdict, the problem
// lines and a comparison's, over what the reader finds, what the load map
// and the chip model make and what the session counts.
#pragma once

#include "byte_io.h"
#include "compare.h"
#include "image_reader.h"
#include "load_map.h"
#include "text_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace romblk::dump {

// Where the lines go as the image is read; nullptr for lines nobody reads,
// which are then not made.
struct report_sinks {
    byte_sink* blocks = nullptr;
    byte_sink* load_map = nullptr;
    byte_sink* problems = nullptr;
};

// What a reading of an image counts, as plain values: the session fills
// them, the report's summary and verdict read them, and so does the exit
// status.
struct image_stats {
    std::uint64_t size = 0;
    std::uint64_t blocks = 0;
    std::uint64_t problems = 0;
};

// The sections a report is put together from once the image is read, each
// left out where it is null: stores of lines kept meanwhile, and what the
// picture and the chips are drawn from.
struct report_sections {
    byte_store* block_lines = nullptr;
    byte_store* map_lines = nullptr;
    byte_store* problem_lines = nullptr;
    const load_map* picture = nullptr;
    const loaded_memory* chips = nullptr;
    std::uint8_t fill = 0xFF;
};

class report_text final : public map_lines {
public:
    explicit report_text(report_sinks sinks);
    report_text(const report_text&) = delete;
    report_text& operator=(const report_text&) = delete;

    void leader(std::uint64_t zeros) { leader_zeros_ = zeros; }
    void name(std::string_view name) { name_ = std::string(name); }
    void block(const image_block& block);
    void end_record(std::uint16_t entry) { entry_ = entry; }
    void problem(const image_problem& problem);
    void range(const map_range& range) override;
    // Hands the lines made so far to their sinks, as the end of the image does.
    void flush();
    // Makes no more load map lines, as when what keeps them is full.
    void drop_map_lines() { map_lines_.reset(); }

    // The report in its order: summary, block list, load map, chips,
    // picture, verdict, problems. False when reading a store back fails.
    bool write(byte_sink& out, std::string_view file_name, const image_stats& stats,
               const report_sections& sections) const;
    void write_summary(byte_sink& out, std::string_view file_name, const image_stats& stats) const;
    static void write_verdict(byte_sink& out, const image_stats& stats);

private:
    report_sinks sinks_;
    // The lines that come a block or a range at a time, made in place.
    std::optional<line_batch> block_lines_;
    std::optional<line_batch> map_lines_;
    std::optional<std::uint64_t> leader_zeros_;
    std::optional<std::string> name_;
    std::optional<std::uint16_t> entry_;
    bool wrote_map_heading_ = false;
};

// The 64 KiB as sixteen rows of 64 cells, each for 64 addresses.
void write_picture(byte_sink& out, const load_map& map);
// The ROM area's chips, their sums and the known chips they are; with
// other, whether each is the same there.
void write_chips(byte_sink& out, const loaded_memory& memory, std::uint8_t fill, const loaded_memory* other = nullptr);
// A ROM compared with an image: its name, size and the addresses it spans.
void write_rom_summary(byte_sink& out, std::string_view name, const loaded_memory& rom);
// The runs of addresses where a and b differ, under a heading that names
// their columns, then the verdict line; the counts.
struct compared_names {
    std::string_view a;
    std::string_view b;
};
comparison write_comparison(byte_sink& out, const loaded_memory& a, const loaded_memory& b,
                            const compared_names& names);

// The image's name bytes as text: printable ASCII as it is, others as \xNN.
std::string shown_name(std::string_view name);

} // namespace romblk::dump
