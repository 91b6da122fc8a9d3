// SPDX-License-Identifier: MIT
// One reading of an image, wired once for the program and its tests: the
// reader's events to the report's text, the load map and the HEX output,
// each made only where it is wanted, and the report's sections in their
// order at the end.
#pragma once

#include "byte_io.h"
#include "hex_writer.h"
#include "image_reader.h"
#include "load_map.h"
#include "report.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace romblk::dump {

// What the run makes of the image, and where its parts go as it is read.
struct session_settings {
    // The report: summary, load map, verdict and problem lines.
    bool report = false;
    // In the report, the block list and the memory picture.
    bool blocks = false;
    bool picture = false;
    // In the report, the ROM chips' sums, with the byte where nothing is loaded.
    bool chips = false;
    std::uint8_t fill = 0xFF;
    // The loaded memory, for a binary or a comparison.
    bool memory = false;
    // The report's sections, kept in stores until its summary is known.
    byte_store* block_lines = nullptr;
    byte_store* map_lines = nullptr;
    byte_store* problem_lines = nullptr;
    // The block list's store makes its lines again, from a later reading
    // of the image: none is made while this one reads. The load map's
    // lines are made and stop once its store takes no more.
    bool block_list_later = false;
    // Where no report is printed: each problem line as it is found, or nullptr.
    byte_sink* problems_now = nullptr;
    // The HEX file, or nullptr.
    byte_sink* hex = nullptr;
};

class dump_session final : public image_events {
public:
    explicit dump_session(const session_settings& settings);
    dump_session(const dump_session&) = delete;
    dump_session& operator=(const dump_session&) = delete;

    void feed(const std::uint8_t* data, std::size_t size) { reader_.feed(data, size); }
    // Ends the image: its last range, the filler, the HEX file's end.
    void finish();

    // The image's size, blocks and problems read so far.
    [[nodiscard]] image_stats stats() const { return {reader_.size(), reader_.blocks(), problems_}; }
    // The load map, where anything needs it.
    [[nodiscard]] const load_map* map() const { return map_ ? &*map_ : nullptr; }
    // A fold of every block's place, size and sums read so far.
    [[nodiscard]] std::uint64_t layout() const { return reader_.layout(); }
    // The error number of the first store that failed, or 0.
    [[nodiscard]] int store_error() const;
    // The report in its order: summary, block list, load map, chips,
    // picture, verdict, problems. Nothing is written where a store has failed
    // already; false then, or when reading a store back fails.
    bool write_report(byte_sink& out, std::string_view image_name) const;
    // The same with fewer of the sections that were kept while reading:
    // the block list, the picture and the chips only where parts and the
    // settings both want them.
    struct report_parts {
        bool blocks = false;
        bool picture = false;
        bool chips = false;
    };
    bool write_report(byte_sink& out, std::string_view image_name, const report_parts& parts) const;
    // The summary, the verdict and the problems alone, as a comparison
    // shows each image; false when reading the problems' store back fails.
    // Its caller looks at every side's store_error() first.
    bool write_checked(byte_sink& out, std::string_view image_name) const;

    void leader(std::uint64_t zeros) override;
    void name(std::string_view name) override;
    void block(const image_block& block) override;
    void end_record(std::uint64_t offset, std::uint16_t entry) override;
    void problem(const image_problem& problem) override;

private:
    // Stops the load map's lines once their store takes no more, and the
    // blocks' events where nothing else wants them.
    void check_map_store();

    session_settings settings_;
    // The size and the blocks are the reader's own counts.
    std::uint64_t problems_ = 0;
    bool map_lines_now_ = false;
    std::uint32_t blocks_since_check_ = 0;
    report_text report_;
    std::optional<load_map> map_;
    std::optional<hex_output> hex_;
    image_reader reader_;
};

} // namespace romblk::dump
