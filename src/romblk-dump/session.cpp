// SPDX-License-Identifier: MIT
#include "session.h"

namespace romblk::dump {

namespace {

// The block list's lines made as the image is read, not by a later reading.
bool block_lines_now(const session_settings& settings)
{
    return settings.report && settings.blocks && settings.block_lines != nullptr && !settings.block_list_later;
}

// The load map's lines are followed only where they are made.
bool needs_map_lines(const session_settings& settings)
{
    return settings.report && settings.map_lines != nullptr;
}

// The memory the binary, the picture and the chips are made from, and
// the HEX's filler rule, need the load map whatever its lines.
bool needs_map_otherwise(const session_settings& settings)
{
    return settings.memory || settings.picture || settings.chips || settings.hex != nullptr;
}

bool needs_map(const session_settings& settings)
{
    return needs_map_lines(settings) || needs_map_otherwise(settings);
}

// Without the map or the block list the reader's blocks go nowhere: it
// only checks them.
bool needs_blocks(const session_settings& settings)
{
    return needs_map(settings) || block_lines_now(settings);
}

report_sinks sinks_for(const session_settings& settings)
{
    if (!settings.report) {
        return {nullptr, nullptr, settings.problems_now};
    }
    return {block_lines_now(settings) ? settings.block_lines : nullptr, settings.map_lines, settings.problem_lines};
}

} // namespace

dump_session::dump_session(const session_settings& settings)
    : settings_(settings), report_(sinks_for(settings)), reader_(*this, needs_blocks(settings))
{
    map_lines_now_ = needs_map_lines(settings);
    if (needs_map(settings)) {
        map_.emplace(needs_map_lines(settings) ? &report_ : nullptr,
                     settings.memory || settings.picture || settings.chips);
    }
    if (settings.hex != nullptr) {
        hex_.emplace(*settings.hex);
    }
}

void dump_session::finish()
{
    reader_.finish();
    if (map_) {
        map_->finish();
    }
    report_.flush();
    if (hex_) {
        hex_->finish(map_->ends_in_filler());
    }
}

int dump_session::store_error() const
{
    for (const byte_store* store : {settings_.block_lines, settings_.map_lines, settings_.problem_lines}) {
        if (store != nullptr && store->error() != 0) {
            return store->error();
        }
    }
    return 0;
}

bool dump_session::write_report(byte_sink& out, std::string_view image_name) const
{
    return write_report(out, image_name, {settings_.blocks, settings_.picture, settings_.chips});
}

bool dump_session::write_report(byte_sink& out, std::string_view image_name, const report_parts& parts) const
{
    if (store_error() != 0) {
        return false;
    }
    report_sections sections{settings_.blocks && parts.blocks ? settings_.block_lines : nullptr, settings_.map_lines,
                             settings_.problem_lines};
    sections.picture = settings_.picture && parts.picture ? &*map_ : nullptr;
    sections.chips = settings_.chips && parts.chips ? &map_->memory() : nullptr;
    sections.fill = settings_.fill;
    return report_.write(out, image_name, stats(), sections);
}

bool dump_session::write_checked(byte_sink& out, std::string_view image_name) const
{
    return report_.write(out, image_name, stats(), {nullptr, nullptr, settings_.problem_lines});
}

void dump_session::leader(std::uint64_t zeros)
{
    report_.leader(zeros);
}

void dump_session::name(std::string_view name)
{
    report_.name(name);
}

void dump_session::check_map_store()
{
    if (settings_.map_lines->taking()) {
        return;
    }
    map_lines_now_ = false;
    map_->drop_lines();
    report_.drop_map_lines();
    if (!needs_map_otherwise(settings_)) {
        map_.reset();
        if (!block_lines_now(settings_)) {
            reader_.want_blocks(false);
        }
    }
}

void dump_session::block(const image_block& block)
{
    // The store is looked at now and then: lines made past its end meanwhile
    // are lost with the rest, which a later reading makes again.
    if (map_lines_now_ && ++blocks_since_check_ % 1024 == 0) {
        check_map_store();
    }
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
    ++problems_;
    report_.problem(problem);
}

} // namespace romblk::dump
