// SPDX-License-Identifier: MIT
#include "report.h"

#include "format.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace romblk::dump {

namespace {

constexpr std::uint16_t filler_end = filler_start + filler_size;
constexpr std::size_t picture_rows = 16;
constexpr std::size_t picture_cells = 64;
constexpr std::size_t cell_size = address_space / (picture_rows * picture_cells);

template <typename... Values> std::string formatted(const char* format, Values... values)
{
    const int size = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}

void put_text(byte_sink& out, std::string_view text)
{
    out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Fixed texts go as they are; only those with values are formatted.
void put(byte_sink& out, const char* text)
{
    put_text(out, text);
}

template <typename... Values> void put(byte_sink& out, const char* format, Values... values)
{
    put_text(out, formatted(format, values...));
}

const char* plural(std::uint64_t n)
{
    return n == 1 ? "" : "s";
}

unsigned long long wide(std::uint64_t n)
{
    return n;
}

unsigned last_address(std::uint16_t start, std::uint64_t bytes)
{
    return static_cast<unsigned>((start + bytes - 1) & 0xFFFFU);
}

// The name as six printable characters, others as \xNN.
std::string shown_name(std::string_view name)
{
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

void put_problem(byte_sink& out, const image_problem& p)
{
    put(out, problem_prefix, wide(p.offset));
    switch (p.kind) {
    case problem_kind::no_name_record:
        put(out, no_name_record);
        break;
    case problem_kind::no_sync_byte:
        p.at_end ? put(out, leader_at_end) : put(out, no_sync_byte, unsigned{p.byte});
        break;
    case problem_kind::no_name_after_sync:
        p.at_end ? put(out, sync_at_end) : put(out, no_name_after_sync, unsigned{p.byte});
        break;
    case problem_kind::name_cut_short:
        put(out, name_cut_short, wide(p.count), wide(p.needed));
        break;
    case problem_kind::block_cut_short:
        p.needed == 0 ? put(out, block_head_cut_short, wide(p.block), wide(p.count))
                      : put(out, block_cut_short, wide(p.block), wide(p.count), wide(p.needed));
        break;
    case problem_kind::end_cut_short:
        put(out, end_cut_short, wide(p.count), wide(p.needed));
        break;
    case problem_kind::bad_marker:
        put(out, bad_marker, unsigned{p.byte}, wide(p.count), plural(p.count));
        break;
    case problem_kind::bad_checksum:
        put(out, bad_checksum, wide(p.block), unsigned{p.address}, unsigned{p.stored_checksum},
            unsigned{p.computed_checksum});
        break;
    case problem_kind::no_end_record:
        put(out, no_end_record);
        break;
    case problem_kind::bytes_after_end:
        put(out, bytes_after_end, wide(p.count), plural(p.count));
        break;
    }
}

} // namespace

image_report::image_report(report_sinks sinks)
    : sinks_(sinks), memory_(std::make_unique<loaded_memory>()),
      owners_(std::make_unique<std::array<std::uint32_t, address_space>>())
{
}

void image_report::leader(std::uint64_t zeros)
{
    leader_zeros_ = zeros;
}

void image_report::name(std::string_view name)
{
    name_ = std::string(name);
}

void image_report::end_record(std::uint64_t, std::uint16_t entry)
{
    entry_ = entry;
}

void image_report::problem(const image_problem& problem)
{
    ++problems_;
    put_problem(sinks_.problems, problem);
}

void image_report::block(const image_block& block)
{
    ++blocks_;
    if (sinks_.blocks != nullptr) {
        put(*sinks_.blocks, block_line, wide(block.number), wide(block.offset), unsigned{block.address},
            last_address(block.address, block.data.size()), block.data.size(), unsigned{block.stored_checksum},
            unsigned{block.computed_checksum}, block.sound() ? "" : bad_block_mark);
    }
    if (current_ && block.address != static_cast<std::uint16_t>(current_->start + current_->bytes)) {
        close_range(false);
    }
    if (!current_) {
        current_.emplace();
        current_->ordinal = ++ranges_;
        current_->start = block.address;
    }
    load(block);
}

void image_report::load(const image_block& block)
{
    load_range& range = *current_;
    // Only the blocks that can reach into the filler's bytes are kept.
    while (!range.recent_starts.empty() && range.recent_starts.front() + filler_size + max_block_size < range.bytes) {
        range.recent_starts.pop_front();
    }
    range.recent_starts.push_back(range.bytes);
    ++range.blocks;

    const std::uint8_t* const data = block.data.data();
    const std::size_t size = block.data.size();
    const std::size_t before_wrap = std::min<std::size_t>(size, address_space - block.address);
    load_segment(block.address, data, before_wrap, range.bytes);
    if (before_wrap < size) {
        load_segment(0, data + before_wrap, size - before_wrap, range.bytes + before_wrap);
    }
    range.bytes += size;

    const auto last_other = std::find_if(block.data.rbegin(), block.data.rend(),
                                          [](std::uint8_t byte) { return byte != filler_byte; });
    const auto ff_run = static_cast<std::uint64_t>(last_other - block.data.rbegin());
    range.ff_tail = ff_run == size ? range.ff_tail + size : ff_run;
}

void image_report::load_segment(std::uint16_t address, const std::uint8_t* data, std::size_t size,
                                std::uint64_t position)
{
    std::memcpy(memory_->bytes.data() + address, data, size);
    std::uint8_t* const loads = memory_->loads.data() + address;
    for (std::size_t i = 0; i < size; ++i) {
        loads[i] = static_cast<std::uint8_t>(loads[i] + (loads[i] != 0xFF ? 1 : 0));
    }
    // The current range's own addresses are marked when it closes; before
    // that only earlier ranges own any, and most blocks load over none.
    if (earlier_.empty()) {
        return;
    }
    const std::uint32_t mine = current_->ordinal;
    std::uint32_t* const owners = owners_->data() + address;
    bool over_others = false;
    for (std::size_t i = 0; i < size; ++i) {
        over_others |= owners[i] != 0 && owners[i] != mine;
    }
    if (!over_others) {
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (owners[i] != 0 && owners[i] != mine) {
            take_over(static_cast<std::uint16_t>(address + i), position + i);
        }
    }
}

void image_report::take_over(std::uint16_t address, std::uint64_t position)
{
    std::uint32_t& owner = (*owners_)[address];
    const auto found = earlier_.find(owner);
    if (found != earlier_.end()) {
        earlier_range& earlier = found->second;
        std::vector<cover>& covers = current_->covers;
        if (!covers.empty() && covers.back().owner == owner &&
            static_cast<std::uint16_t>(covers.back().first + covers.back().length) == address &&
            covers.back().position + covers.back().length == position) {
            ++covers.back().length;
        } else {
            covers.push_back({owner, address, 1, position, earlier.start, earlier.bytes});
        }
        if (--earlier.owned == 0) {
            earlier_.erase(found);
        }
    }
    owner = current_->ordinal;
}

void image_report::finish()
{
    if (current_) {
        close_range(true);
    }
}

void image_report::close_range(bool last)
{
    const load_range& range = *current_;
    if (!wrote_map_heading_) {
        put(sinks_.load_map, load_map_heading);
        wrote_map_heading_ = true;
    }
    // The filler is the last filler_size bytes of the file's last range,
    // all 0xFF, at 0x3000-0x37FF: what romblk adds after the input's bytes.
    const bool filler = last && range.bytes >= filler_size && range.ff_tail >= filler_size &&
                        static_cast<std::uint16_t>(range.start + range.bytes) == filler_end;
    if (filler) {
        const std::uint64_t split = range.bytes - filler_size;
        const auto from_split = static_cast<std::uint64_t>(
            std::count_if(range.recent_starts.begin(), range.recent_starts.end(),
                          [split](std::uint64_t start) { return start >= split; }));
        const bool straddles =
            std::find(range.recent_starts.begin(), range.recent_starts.end(), split) == range.recent_starts.end();
        if (split > 0) {
            write_range(range.start, split, range.blocks - from_split, false);
            write_covers(0, split, false);
        }
        write_range(filler_start, filler_size, from_split + (straddles ? 1 : 0), true);
        write_covers(split, range.bytes, true);
        memory_->ends_in_filler = true;
    } else {
        write_range(range.start, range.bytes, range.blocks, false);
        write_covers(0, range.bytes, false);
    }
    // The range now owns every address it loaded, for the ranges after it.
    const std::size_t span = std::min<std::uint64_t>(range.bytes, address_space);
    const std::size_t before_wrap = std::min<std::size_t>(span, address_space - range.start);
    std::fill_n(owners_->begin() + range.start, before_wrap, range.ordinal);
    std::fill_n(owners_->begin(), span - before_wrap, range.ordinal);
    earlier_[range.ordinal] = {range.start, range.bytes, span};
    current_.reset();
}

void image_report::write_range(std::uint16_t start, std::uint64_t bytes, std::uint64_t blocks, bool filler)
{
    put(sinks_.load_map, range_line, unsigned{start}, last_address(start, bytes), wide(bytes),
        bytes == 1 ? "byte" : "bytes", wide(blocks), blocks == 1 ? "block" : "blocks", filler ? filler_mark : "");
    if (bytes > address_space) {
        put(sinks_.load_map, wrap_note);
    }
}

void image_report::write_covers(std::uint64_t from, std::uint64_t to, bool filler)
{
    for (const cover& c : current_->covers) {
        if (c.position < from || c.position >= to) {
            continue;
        }
        put(sinks_.load_map, filler ? filler_covers_note : covers_note, unsigned{c.first},
            last_address(c.first, c.length), unsigned{c.earlier_start}, last_address(c.earlier_start, c.earlier_bytes));
    }
}

void image_report::write_summary(byte_sink& out, const std::string& file_name, std::uint64_t size) const
{
    const std::string leader = leader_zeros_ ? formatted(leader_note, wide(*leader_zeros_)) : "";
    const std::string entry = entry_ ? formatted("0x%04X", unsigned{*entry_}) : "none";
    const std::string name = name_ ? shown_name(*name_) : "none";
    put(out, summary_line, file_name.c_str(), wide(size), leader.c_str(), name.c_str(), wide(blocks_), plural(blocks_),
        entry.c_str());
}

void image_report::write_picture(byte_sink& out) const
{
    put(out, picture_heading);
    const loaded_memory& memory = *memory_;
    for (std::size_t row = 0; row < picture_rows; ++row) {
        std::string line = formatted("  0x%04X ", static_cast<unsigned>(row * picture_cells * cell_size));
        for (std::size_t cell = 0; cell < picture_cells; ++cell) {
            const std::size_t base = (row * picture_cells + cell) * cell_size;
            bool more = false;
            bool once = false;
            bool filler = false;
            for (std::size_t a = base; a < base + cell_size; ++a) {
                const bool in_filler = memory.ends_in_filler && a >= filler_start && a < filler_end;
                more |= memory.loads[a] > 1;
                once |= memory.loads[a] == 1 && !in_filler;
                filler |= memory.loads[a] == 1 && in_filler;
            }
            line += more ? '*' : once ? '#' : filler ? 'F' : '.';
        }
        line += '\n';
        put_text(out, line);
    }
    put(out, picture_legend);
}

void image_report::write_verdict(byte_sink& out) const
{
    if (problems_ == 0) {
        put(out, verdict_sound);
    } else {
        put(out, verdict_problems, wide(problems_), plural(problems_));
    }
}

} // namespace romblk::dump
