// SPDX-License-Identifier: MIT
#include "report.h"

#include "chips.h"
#include "format.h"
#include "report_layout.h"

#include <algorithm>

namespace romblk::dump {

namespace {

namespace say = report_words;

// Image events become text in two stages. During the reading, report_text turns blocks, ranges and
// problems into lines for their sinks and remembers the leader, name and entry. Afterwards write
// puts the summary first and copies the stored lines back around the sections made from memory.
// Block and map lines gather in batches, so flush has to run before their stores are read back.
// Chips, the picture and comparisons are free functions that work from loaded memory and need no
// report_text.
constexpr std::size_t picture_rows = 16;
constexpr std::size_t picture_cells = 64;
constexpr std::size_t cell_size = address_space / (picture_rows * picture_cells);

// The sum wraps at 64 KiB as addresses do: 32 bytes from 0xFFF0 end at 0x000F. A length of 0 would
// give the address before start.
std::uint16_t last_address(std::uint16_t start, std::uint64_t bytes)
{
    return static_cast<std::uint16_t>(start + bytes - 1);
}

// Which fields of p mean something depends on its kind, so each case reads only its own. The
// offset is common to all kinds and opens the line.
void put_problem(byte_sink& out, const image_problem& p)
{
    say::problem_offset(out, p.offset);
    switch (p.kind) {
    case problem_kind::no_name_record:
        put_text(out, say::no_name_record);
        break;
    case problem_kind::no_sync_byte:
        // At the end of the image there is no offending byte to show, so the wording changes
        // instead of printing p.byte.
        p.at_end ? put_text(out, say::leader_at_end) : say::no_sync_byte(out, p.byte);
        break;
    case problem_kind::no_name_after_sync:
        p.at_end ? put_text(out, say::sync_at_end) : say::no_name_after_sync(out, p.byte);
        break;
    case problem_kind::name_cut_short:
        say::name_cut_short(out, p.count, p.needed);
        break;
    case problem_kind::block_cut_short:
        // A needed of 0 marks a block that broke off in its head, where only the count of bytes
        // present can be told.
        p.needed == 0 ? say::block_head_cut_short(out, p.block, p.count)
                      : say::block_cut_short(out, p.block, p.count, p.needed);
        break;
    case problem_kind::end_cut_short:
        say::end_cut_short(out, p.count, p.needed);
        break;
    case problem_kind::bad_marker:
        say::bad_marker(out, p.byte, p.count);
        break;
    case problem_kind::bad_checksum:
        say::bad_checksum(out, p.block, p.address, p.stored_checksum, p.computed_checksum);
        break;
    case problem_kind::no_end_record:
        put_text(out, say::no_end_record);
        break;
    case problem_kind::bytes_after_end:
        say::bytes_after_end(out, p.count);
        break;
    }
}

} // namespace

std::string shown_name(std::string_view name)
{
    std::string shown;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the range test's
        // meaning, so the comparison is made unsigned.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that an escape in the output cannot be mistaken for the
        // name's own text: a name of A, backslash and 0x0D shows as A\x5C\x0D.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            shown += formatted("\\x%02X", unsigned{byte});
        }
    }
    return shown;
}

// A batch exists only where there is a sink; block and range take an empty optional as the sign to
// do nothing.
report_text::report_text(report_sinks sinks) : sinks_(sinks)
{
    if (sinks.blocks != nullptr) {
        block_lines_.emplace(*sinks.blocks);
    }
    if (sinks.load_map != nullptr) {
        map_lines_.emplace(*sinks.load_map);
    }
}

void report_text::flush()
{
    // Either batch may be absent: its sink was null, or drop_map_lines has removed the map's.
    for (std::optional<line_batch>* lines : {&block_lines_, &map_lines_}) {
        if (*lines) {
            (*lines)->flush();
        }
    }
}

// Flattened: a block's line costs a few stores.
[[gnu::flatten]] void report_text::block(const image_block& block)
{
    if (block_lines_) {
        say::block_line(*block_lines_, block.number, block.offset, block.address,
                        last_address(block.address, block.data.size()), block.data.size(), block.stored_checksum,
                        block.computed_checksum, block.sound());
    }
}

void report_text::problem(const image_problem& problem)
{
    // Problem lines go straight to their sink, without a batch, so flush has nothing to do for
    // them.
    if (sinks_.problems != nullptr) {
        put_problem(*sinks_.problems, problem);
    }
}

// Flattened, as the block path is: a range and its covers cost a few stores each.
[[gnu::flatten]] void report_text::range(const map_range& range)
{
    if (!map_lines_) {
        return;
    }
    line_batch& out = *map_lines_;
    // The heading waits for the first range, so an image without ranges gets none, and the stored
    // map lines already carry it when write copies them.
    if (!wrote_map_heading_) {
        out.text(say::load_map_heading);
        wrote_map_heading_ = true;
    }
    say::range_line(out, range.start, last_address(range.start, range.bytes), range.bytes, range.blocks, range.filler);
    if (range.wraps()) {
        out.text(say::wrap_note);
    }
    // One note for each earlier stretch this range loads over, with the covered addresses first
    // and then the whole earlier range they belong to.
    for (const map_cover& c : range.covers) {
        const std::uint16_t last = last_address(c.first, c.length);
        const std::uint16_t earlier_last = last_address(c.earlier_start, c.earlier_bytes);
        range.filler ? say::filler_covers_note(out, c.first, last, c.earlier_start, earlier_last)
                     : say::covers_note(out, c.first, last, c.earlier_start, earlier_last);
    }
}

void report_text::write_summary(byte_sink& out, std::string_view file_name, const image_stats& stats) const
{
    const std::string entry = entry_ ? say::entry(*entry_) : say::none;
    const std::string name = name_ ? shown_name(*name_) : say::none;
    // The leader goes as a pointer so that a count of 0 stays distinct from no leader having been
    // recorded, which is null.
    say::summary(out, file_name, stats.size, leader_zeros_ ? &*leader_zeros_ : nullptr, name, stats.blocks, entry);
}

bool report_text::write(byte_sink& out, std::string_view file_name, const image_stats& stats,
                        const report_sections& sections) const
{
    write_summary(out, file_name, stats);
    if (sections.block_lines != nullptr) {
        put_text(out, say::blocks_heading);
        // A store that cannot be read back ends the report here, with what came before it already
        // written to out.
        if (!sections.block_lines->copy_to(out)) {
            return false;
        }
    }
    if (sections.map_lines != nullptr && !sections.map_lines->copy_to(out)) {
        return false;
    }
    if (sections.chips != nullptr) {
        write_chips(out, *sections.chips, sections.fill);
    }
    if (sections.picture != nullptr) {
        write_picture(out, *sections.picture);
    }
    write_verdict(out, stats);
    // No problem store counts as success; otherwise the result is that of the last copy.
    return sections.problem_lines == nullptr || sections.problem_lines->copy_to(out);
}

void report_text::write_verdict(byte_sink& out, const image_stats& stats)
{
    if (stats.problems == 0) {
        put_text(out, say::verdict_sound);
    } else {
        say::verdict_problems(out, stats.problems);
    }
}

void write_chips(byte_sink& out, const loaded_memory& memory, std::uint8_t fill, const loaded_memory* other)
{
    put_text(out, say::chips_heading);
    for (const chip& c : chips_of(memory, fill, other)) {
        // The order of the tests decides: a chip with unloaded addresses is described as partly
        // loaded even if its sums match something, then comes a single known name, then the sets,
        // and last the words for no match.
        const std::string what = c.loaded < c.size    ? say::partly_loaded(c.loaded, c.size, fill)
                                 : c.known != nullptr ? std::string(c.known)
                                 : !c.sets.empty()    ? c.sets
                                                      : std::string(say::no_known_chip);
        // c.same has three states: without a value the line gets no mark, otherwise it says same
        // or changed.
        const char* const mark = !c.same ? "" : *c.same ? say::chip_same : say::chip_changed;
        say::chip_line(out, c.first, c.last, c.crc32, sha1_text(c.sha1), what + mark);
    }
}

namespace {

// The difference lines as the comparison finds them.
class difference_text final : public difference_lines {
public:
    // The memories are kept by reference and the names as views, so all of them must outlive this
    // object.
    difference_text(byte_sink& out, const loaded_memory& a, const loaded_memory& b, const compared_names& names)
        : out_(out), lines_(out), a_(a), b_(b), names_(names)
    {
    }
    // Hands the lines made so far on, before anything else is written.
    void flush() { lines_.flush(); }

    void run(const difference& run) override
    {
        // The heading bypasses the batch and goes to out_ directly. That keeps the order only
        // because it is written before the first line enters lines_.
        if (!heading_written_) {
            say::differences_heading(out_, names_.a, names_.b);
            heading_written_ = true;
        }
        std::string shown;
        // Only runs of up to 16 addresses show their bytes, a's before the slash and b's after it,
        // with -- for an address that side does not load: 3E 01 / -- FF. Longer runs leave shown
        // empty.
        if (run.length <= 16) {
            for (const loaded_memory* side : {&a_, &b_}) {
                shown += side == &a_ ? " " : " /";
                for (std::size_t i = 0; i < run.length; ++i) {
                    const std::size_t address = run.first + i;
                    // The view points into a temporary fixed_line, which lives until the end of
                    // this statement, long enough for += to copy the text.
                    shown += side->loads[address] != 0 ? fixed_line().text(" ").hex(side->bytes[address], 2).view()
                                                       : std::string_view(" --");
                }
            }
        }
        say::difference_line(lines_, run.first, last_address(run.first, run.length), run.length, shown);
    }

private:
    byte_sink& out_;
    line_batch lines_;
    const loaded_memory& a_;
    const loaded_memory& b_;
    compared_names names_;
    bool heading_written_ = false;
};

} // namespace

void write_rom_summary(byte_sink& out, std::string_view name, const loaded_memory& rom)
{
    std::uint64_t bytes = 0;
    // Starting above every address lets the first loaded one win the min. If nothing is loaded,
    // this value must not be shown, so the call below passes 0 instead.
    std::size_t first = address_space;
    std::size_t last = 0;
    for (std::size_t address = 0; address < address_space; ++address) {
        if (rom.loads[address] != 0) {
            // This counts loaded addresses, not the span: bytes at 0x0000 and 0x2FFF alone give 2,
            // with first and last far apart.
            ++bytes;
            first = std::min(first, address);
            last = address;
        }
    }
    say::rom_summary(out, name, bytes, static_cast<unsigned>(bytes == 0 ? 0 : first), static_cast<unsigned>(last));
}

comparison write_comparison(byte_sink& out, const loaded_memory& a, const loaded_memory& b, const compared_names& names)
{
    difference_text text(out, a, b, names);
    const comparison found = compare_memory(a, b, text);
    // The batched lines have to reach out before the verdict, which is written to it directly.
    text.flush();
    if (found.same()) {
        put_text(out, say::same_memory);
    } else {
        say::memory_differs(out, found.bytes, found.runs);
    }
    return found;
}

void write_picture(byte_sink& out, const load_map& map)
{
    put_text(out, say::picture_heading);
    const loaded_memory& memory = map.memory();
    const bool ends_in_filler = map.ends_in_filler();
    for (std::size_t row = 0; row < picture_rows; ++row) {
        std::string line = say::picture_row_label(static_cast<unsigned>(row * picture_cells * cell_size));
        for (std::size_t cell = 0; cell < picture_cells; ++cell) {
            // Row 3, cell 2 starts at (3 * 64 + 2) * 64 = 0x3080, and its row's label is 0x3000.
            const std::size_t base = (row * picture_cells + cell) * cell_size;
            bool more = false;
            bool once = false;
            bool filler = false;
            for (std::size_t a = base; a < base + cell_size; ++a) {
                // An address counts as filler only if the image ends in it; otherwise the same
                // addresses are drawn as ordinary loaded bytes.
                const bool in_filler = ends_in_filler && a >= filler_start && a < filler_end;
                more |= memory.loads[a] > 1;
                once |= memory.loads[a] == 1 && !in_filler;
                filler |= memory.loads[a] == 1 && in_filler;
            }
            // One address is enough to mark its cell, and the strongest mark wins: a single
            // address loaded twice makes the cell *, and a cell shared by data and filler shows #.
            // The dot means that none of its addresses is loaded.
            line += more ? '*' : once ? '#' : filler ? 'F' : '.';
        }
        line += '\n';
        put_text(out, line);
    }
    put_text(out, say::picture_legend);
}

} // namespace romblk::dump
