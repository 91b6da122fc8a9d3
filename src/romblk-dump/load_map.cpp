// SPDX-License-Identifier: MIT
#include "load_map.h"

#include "format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace romblk::dump {

namespace {

// A range, named by its addresses, while it still owns some.
struct earlier_range {
    std::uint16_t start = 0;
    std::uint64_t bytes = 0;
    std::uint64_t owned = 0;
};

// Where a cover the open range gathers stands: where in the range its
// first address was loaded, and whose addresses they were.
struct cover_place {
    std::uint32_t owner = 0;
    std::uint64_t position = 0;
};

// Where a range's last blocks of 0xFF bytes alone began, as far back as
// the filler's count needs: the blocks that begin in its last filler_size
// and one block's bytes, one a byte at most, so that a ring of fixed room
// holds them. Only such blocks can begin in the filler, which is all 0xFF.
class recent_starts {
public:
    void clear()
    {
        if (count_ != 0) {
            first_ = count_ = 0;
        }
    }
    // A block that begins at start, once those too far back are let go.
    void add(std::uint64_t start)
    {
        while (count_ > 0 && starts_[first_] + filler_size + max_block_size < start) {
            first_ = (first_ + 1) % starts_.size();
            --count_;
        }
        starts_[(first_ + count_) % starts_.size()] = start;
        ++count_;
    }
    // How many of them begin at from or after.
    [[nodiscard]] std::uint64_t from(std::uint64_t from) const
    {
        std::uint64_t begun = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            begun += starts_[(first_ + i) % starts_.size()] >= from ? 1 : 0;
        }
        return begun;
    }

private:
    std::array<std::uint64_t, std::bit_ceil(filler_size + max_block_size + 1)> starts_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// Contiguous blocks, joined, while more may follow.
struct open_range {
    // Its slot among the ranges that own addresses.
    std::uint32_t slot = 0;
    std::uint16_t start = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    // The 0xFF bytes that end it.
    std::uint64_t ff_tail = 0;
    // Its covers, and beside each where it stands.
    std::vector<map_cover> covers;
    std::vector<cover_place> places;
    // Where its last blocks began, as far back as the filler's count needs.
    recent_starts recent;
};

// The part of each cover loaded at positions from to to of its range.
void covers_between(const open_range& range, std::uint64_t from, std::uint64_t to, std::vector<map_cover>& out)
{
    out.clear();
    for (std::size_t i = 0; i < range.covers.size(); ++i) {
        const map_cover& c = range.covers[i];
        const std::uint64_t position = range.places[i].position;
        const std::uint64_t low = std::max(position, from);
        const std::uint64_t high = std::min(position + c.length, to);
        if (low < high) {
            map_cover part = c;
            part.first = static_cast<std::uint16_t>(c.first + (low - position));
            part.length = high - low;
            out.push_back(part);
        }
    }
}

// Data that runs into the filler wraps onto the filler's addresses itself
// once it is longer than the rest of the address space: the filler then
// covers the data's latest bytes there. None for shorter data.
std::optional<map_cover> data_under_own_filler(std::uint16_t start, std::uint64_t data_bytes)
{
    constexpr std::uint64_t outside_filler = address_space - filler_size;
    if (data_bytes <= outside_filler) {
        return std::nullopt;
    }
    const std::uint64_t length = std::min<std::uint64_t>(data_bytes - outside_filler, filler_size);
    return map_cover{static_cast<std::uint16_t>(filler_end - length), length, start, data_bytes};
}

} // namespace

struct load_map::state {
    state(map_lines* wanted, bool memory_wanted) : lines(wanted), keep_memory(memory_wanted)
    {
        if (lines != nullptr) {
            owners = std::make_unique<std::array<std::uint32_t, address_space>>();
            ranges.emplace_back();
        }
    }

    // A slot for the range that opens: one given back, else a new one.
    // Each earlier range that owns addresses owns one at least, so that
    // there are never more slots than addresses and the open range.
    std::uint32_t take_slot()
    {
        if (free_slots.empty()) {
            ranges.emplace_back();
            return static_cast<std::uint32_t>(ranges.size() - 1);
        }
        const std::uint32_t slot = free_slots.back();
        free_slots.pop_back();
        return slot;
    }

    void block(std::uint16_t address, std::span<const std::uint8_t> data);
    void load_segment(std::uint16_t address, const std::uint8_t* data, std::size_t size, std::uint64_t position);
    void take_over(std::uint16_t address, std::uint64_t position);
    void close_range(bool last);
    void hand_over(std::uint16_t start, std::uint64_t bytes, std::uint64_t blocks, bool filler, std::uint64_t from,
                   std::uint64_t to, const map_cover* own = nullptr);

    map_lines* lines;
    bool keep_memory;
    loaded_memory memory;
    // Which range last loaded each address: its slot, 0 for none; kept
    // only where the lines are wanted.
    std::unique_ptr<std::array<std::uint32_t, address_space>> owners;
    // The ranges that own addresses, by slot (0 is none), and the slots
    // given back once their range owns none, so that a million ranges
    // cost no allocation each.
    std::vector<earlier_range> ranges;
    std::vector<std::uint32_t> free_slots;
    // The earlier ranges that own addresses, the open one not counted.
    std::size_t earlier_owning = 0;
    // The range being read, or none; its store is kept between ranges so
    // that its containers keep their room, and a million ranges cost no
    // allocation each.
    open_range* current = nullptr;
    open_range range_store;
    bool ends_in_filler = false;
    std::vector<map_cover> shown_covers;
};

load_map::load_map(map_lines* lines, bool keep_memory) : state_(std::make_unique<state>(lines, keep_memory)) {}

load_map::~load_map() = default;

// The path every block takes, flattened: its calls cost more than their work.
[[gnu::flatten]] void load_map::block(std::uint16_t address, std::span<const std::uint8_t> data)
{
    state_->block(address, data);
}

void load_map::finish()
{
    if (state_->current) {
        state_->close_range(true);
    }
}

void load_map::drop_lines()
{
    state_->lines = nullptr;
    state_->owners.reset();
}

const loaded_memory& load_map::memory() const
{
    return state_->memory;
}

bool load_map::ends_in_filler() const
{
    return state_->ends_in_filler;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> load_map::loaded_span() const
{
    const auto& loads = state_->memory.loads;
    const auto loaded = [](std::uint8_t count) { return count != 0; };
    const auto lowest = std::find_if(loads.begin(), loads.end(), loaded);
    if (lowest == loads.end()) {
        return std::nullopt;
    }
    const auto highest = std::find_if(loads.rbegin(), loads.rend(), loaded);
    return std::pair{static_cast<std::uint16_t>(lowest - loads.begin()),
                     static_cast<std::uint16_t>(loads.rend() - highest - 1)};
}

void load_map::state::block(std::uint16_t address, std::span<const std::uint8_t> data)
{
    if (current && address != static_cast<std::uint16_t>(current->start + current->bytes)) {
        close_range(false);
    }
    if (current == nullptr) {
        range_store.covers.clear();
        range_store.places.clear();
        range_store.recent.clear();
        range_store.bytes = 0;
        range_store.blocks = 0;
        range_store.ff_tail = 0;
        range_store.start = address;
        if (lines != nullptr) {
            range_store.slot = take_slot();
        }
        current = &range_store;
    }
    open_range& range = *current;
    ++range.blocks;

    const std::size_t size = data.size();
    const std::size_t before_wrap = std::min<std::size_t>(size, address_space - address);
    load_segment(address, data.data(), before_wrap, range.bytes);
    if (before_wrap < size) {
        load_segment(0, data.data() + before_wrap, size - before_wrap, range.bytes + before_wrap);
    }
    range.bytes += size;

    const auto last_other =
        std::find_if(data.rbegin(), data.rend(), [](std::uint8_t byte) { return byte != filler_byte; });
    const auto ff_run = static_cast<std::uint64_t>(last_other - data.rbegin());
    range.ff_tail = ff_run == size ? range.ff_tail + size : ff_run;
    if (lines != nullptr) {
        // A block with another byte begins before the filler, as every
        // block before it does.
        ff_run == size ? range.recent.add(range.bytes - size) : range.recent.clear();
    }
}

void load_map::state::load_segment(std::uint16_t address, const std::uint8_t* data, std::size_t size,
                                   std::uint64_t position)
{
    if (keep_memory) {
        std::memcpy(memory.bytes.data() + address, data, size);
        std::uint8_t* const loads = memory.loads.data() + address;
        for (std::size_t i = 0; i < size; ++i) {
            loads[i] = static_cast<std::uint8_t>(loads[i] + (loads[i] != 0xFF ? 1 : 0));
        }
    }
    // The open range's own addresses are marked when it closes; before
    // that only earlier ranges own any, and most blocks load over none.
    if (!owners || earlier_owning == 0) {
        return;
    }
    const std::uint32_t mine = current->slot;
    std::uint32_t* const owner = owners->data() + address;
    bool over_others = false;
    for (std::size_t i = 0; i < size; ++i) {
        over_others |= owner[i] != 0 && owner[i] != mine;
    }
    if (!over_others) {
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (owner[i] != 0 && owner[i] != mine) {
            take_over(static_cast<std::uint16_t>(address + i), position + i);
        }
    }
}

void load_map::state::take_over(std::uint16_t address, std::uint64_t position)
{
    std::uint32_t& owner = (*owners)[address];
    earlier_range& was = ranges[owner];
    std::vector<map_cover>& covers = current->covers;
    std::vector<cover_place>& places = current->places;
    if (!covers.empty() && places.back().owner == owner &&
        static_cast<std::uint16_t>(covers.back().first + covers.back().length) == address &&
        places.back().position + covers.back().length == position) {
        ++covers.back().length;
    } else {
        covers.push_back({address, 1, was.start, was.bytes});
        places.push_back({owner, position});
    }
    if (--was.owned == 0) {
        free_slots.push_back(owner);
        --earlier_owning;
    }
    owner = current->slot;
}

void load_map::state::close_range(bool last)
{
    const open_range& range = *current;
    const bool filler = last && range.bytes >= filler_size && range.ff_tail >= filler_size &&
                        static_cast<std::uint16_t>(range.start + range.bytes) == filler_end;
    ends_in_filler = filler;
    if (lines == nullptr) {
        current = nullptr;
        return;
    }
    if (filler) {
        // The data that runs into the filler, then the filler; a block
        // that crosses between them began with the data.
        const std::uint64_t split = range.bytes - filler_size;
        const std::uint64_t filler_blocks_begun = range.recent.from(split);
        if (split > 0) {
            hand_over(range.start, split, range.blocks - filler_blocks_begun, false, 0, split);
        }
        const std::optional<map_cover> own = data_under_own_filler(range.start, split);
        hand_over(filler_start, filler_size, filler_blocks_begun, true, split, range.bytes, own ? &*own : nullptr);
    } else {
        hand_over(range.start, range.bytes, range.blocks, false, 0, range.bytes);
    }
    // The range now owns every address it loaded, for the ranges after it.
    const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(range.bytes, address_space));
    const std::size_t before_wrap = std::min<std::size_t>(span, address_space - range.start);
    std::fill_n(owners->begin() + range.start, before_wrap, range.slot);
    std::fill_n(owners->begin(), span - before_wrap, range.slot);
    ranges[range.slot] = {range.start, range.bytes, span};
    ++earlier_owning;
    current = nullptr;
}

void load_map::state::hand_over(std::uint16_t start, std::uint64_t bytes, std::uint64_t blocks, bool filler,
                                std::uint64_t from, std::uint64_t to, const map_cover* own)
{
    if (from == 0 && to == current->bytes && own == nullptr) {
        // The whole range: every cover as it was gathered.
        lines->range({start, bytes, blocks, filler, current->covers});
        return;
    }
    covers_between(*current, from, to, shown_covers);
    if (own != nullptr) {
        shown_covers.push_back(*own);
    }
    lines->range({start, bytes, blocks, filler, shown_covers});
}

} // namespace romblk::dump
