// SPDX-License-Identifier: MIT
#include "session.h"

namespace romblk::dump {

namespace {

report_sinks sinks_for(const session_wants& wants, const session_outputs& outputs)
{
    if (!wants.report) {
        return {nullptr, nullptr, outputs.problems_now};
    }
    return {wants.blocks ? outputs.block_lines : nullptr, outputs.map_lines, outputs.problem_lines};
}

// The load map serves the report, the binary and the HEX's filler rule;
// without any of them the reader's blocks go nowhere.
bool needs_map(const session_wants& wants, const session_outputs& outputs)
{
    return wants.report || wants.memory || outputs.hex != nullptr;
}

} // namespace

dump_session::dump_session(session_wants wants, session_outputs outputs)
    : wants_(wants), outputs_(outputs), report_(sinks_for(wants, outputs)), reader_(*this, needs_map(wants, outputs))
{
    if (needs_map(wants, outputs)) {
        map_.emplace(wants.report ? &report_ : nullptr, wants.memory || wants.picture || wants.chips);
    }
    if (outputs.hex != nullptr) {
        hex_.emplace(*outputs.hex);
    }
}

void dump_session::finish()
{
    reader_.finish();
    if (map_) {
        map_->finish();
    }
    if (hex_) {
        hex_->finish(map_->ends_in_filler());
    }
}

int dump_session::store_error() const
{
    for (const byte_store* store : {outputs_.block_lines, outputs_.map_lines, outputs_.problem_lines}) {
        if (store != nullptr && store->error() != 0) {
            return store->error();
        }
    }
    return 0;
}

bool dump_session::write_report(byte_sink& out, std::string_view image_name) const
{
    if (store_error() != 0) {
        return false;
    }
    report_sections sections{wants_.blocks ? outputs_.block_lines : nullptr, outputs_.map_lines,
                             outputs_.problem_lines};
    sections.picture = wants_.picture ? &*map_ : nullptr;
    sections.chips = wants_.chips ? &map_->memory() : nullptr;
    sections.fill = wants_.fill;
    return report_.write(out, image_name, reader_.size(), sections);
}

bool dump_session::write_checked(byte_sink& out, std::string_view image_name) const
{
    if (store_error() != 0) {
        return false;
    }
    return report_.write(out, image_name, reader_.size(), {nullptr, nullptr, outputs_.problem_lines});
}

void dump_session::leader(std::uint64_t zeros)
{
    report_.leader(zeros);
}

void dump_session::name(std::string_view name)
{
    report_.name(name);
}

void dump_session::block(const image_block& block)
{
    report_.block(block);
    if (map_) {
        map_->block(block.address, block.data);
    }
    if (hex_) {
        hex_->block(block.address, block.data);
    }
}

void dump_session::end_record(std::uint64_t, std::uint16_t entry)
{
    report_.end_record(entry);
}

void dump_session::problem(const image_problem& problem)
{
    report_.problem(problem);
}

} // namespace romblk::dump
