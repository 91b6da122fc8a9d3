// SPDX-License-Identifier: MIT
#include "image_reader.h"

#include <span>

#include <algorithm>
#include <cstring>

namespace romblk {

namespace {

// A block's marker and count byte, before which its size is unknown.
constexpr std::size_t block_start_size = 2;

// A count byte of 16 means 16 data bytes; 0 means max_block_size, as a block is never empty and
// its largest size does not fit in one byte.
constexpr std::size_t block_size_of(std::uint8_t count_byte)
{
    return count_byte == 0 ? max_block_size : count_byte;
}

constexpr std::size_t block_record_size(std::uint8_t count_byte)
{
    // The last 1 is the checksum byte that follows the data.
    return block_head_size + block_size_of(count_byte) + 1;
}

// One whole block record read where it stands: its address, its bytes, its
// stored checksum and the one its bytes give.
struct block_record {
    std::uint16_t address;
    std::span<const std::uint8_t> data;
    std::uint8_t stored;
    std::uint8_t computed;
};

// Needs the whole record in memory, since it reads up to the checksum behind the data. The span
// points into that memory and lives no longer than it does.
block_record read_block(const std::uint8_t* record)
{
    const std::size_t size = block_size_of(record[1]);
    // The address stands low byte first: bytes 0x00 0x40 give 0x4000.
    const auto address = static_cast<std::uint16_t>(record[2] | (record[3] << 8U));
    const std::uint8_t* const data = record + block_head_size;
    return {address, {data, size}, data[size], block_checksum(address, data, size)};
}

// Mixes a whole block into a fold, as a multiplicative hash does.
std::uint64_t folded(std::uint64_t so_far, std::uint64_t offset, const block_record& read)
{
    // Size, address, stored and computed checksum get bit ranges of their own, from the top down
    // to bit 24, with the offset mixed in from bit 0. A size of 256 shifts out to 0, which still
    // differs from sizes 1 to 255.
    const std::uint64_t block = offset ^ (std::uint64_t{read.address} << 40U) ^
                                (std::uint64_t{read.stored} << 32U | std::uint64_t{read.computed} << 24U) ^
                                (std::uint64_t{read.data.size()} << 56U);
    // Multiplying carries changes only towards the high bits; adding so_far shifted down brings
    // them back to the low ones. The result depends on the order of the blocks, and unsigned
    // overflow simply wraps.
    return (so_far ^ block) * 0x9E3779B97F4A7C15U + (so_far >> 29U);
}

} // namespace

// The image may arrive in pieces of any size: state_ and the gathered bytes carry over from one
// call to the next. Every path that takes bytes must advance offset_ by as many, since the events
// report positions from it.
void image_reader::feed(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + size;
    while (p < end) {
        switch (state_) {
        case state::marker:
            // Most blocks stand whole in the bytes at hand: used in place.
            p = blocks_wanted_ ? whole_blocks<true>(p, end) : whole_blocks<false>(p, end);
            if (p == end) {
                continue;
            }
            break;
        case state::name:
        case state::block:
        case state::end_record: {
            const std::size_t taken = gather(p, static_cast<std::size_t>(end - p));
            p += taken;
            offset_ += taken;
            continue;
        }
        case state::leader: {
            // A cassette leader may be long: its zeros are counted a run at a time.
            const std::uint8_t* const other =
                std::find_if(p, end, [](std::uint8_t byte) { return byte != leader_byte; });
            zeros_ += static_cast<std::uint64_t>(other - p);
            offset_ += static_cast<std::uint64_t>(other - p);
            p = other;
            // The state stays leader, so a run of zeros split between two calls is still counted
            // as one.
            if (p == end) {
                continue;
            }
            // The byte after the leader, taken one by one.
            break;
        }
        case state::after_end:
            // Bytes after the end record are counted, not examined; finish reports them together.
            after_end_ += static_cast<std::uint64_t>(end - p);
            offset_ += static_cast<std::uint64_t>(end - p);
            return;
        case state::stopped:
            // After a stop the bytes still count, so size() goes on giving the bytes taken.
            offset_ += static_cast<std::uint64_t>(end - p);
            return;
        default:
            break;
        }
        // take_byte uses offset_ as the position of this byte, so the offset may move only
        // afterwards.
        take_byte(*p);
        ++p;
        ++offset_;
    }
}

void image_reader::take_byte(std::uint8_t byte)
{
    switch (state_) {
    case state::start:
        if (byte == name_record_marker) {
            begin_record(state::name, name_record_size);
        } else if (byte == leader_byte) {
            // This first zero is counted here because feed counts only those that follow it.
            zeros_ = 1;
            state_ = state::leader;
        } else if (byte == sync_byte) {
            // A sync byte with no zeros before it is accepted and reported as a leader of length
            // 0.
            events_.leader(0);
            state_ = state::after_sync;
        } else {
            stop(problem_kind::no_name_record, byte, false);
        }
        break;
    case state::leader:
        // feed counts the leader's zeros: this is the byte after them.
        if (byte == sync_byte) {
            events_.leader(zeros_);
            state_ = state::after_sync;
        } else {
            stop(problem_kind::no_sync_byte, byte, false);
        }
        break;
    case state::after_sync:
        if (byte == name_record_marker) {
            begin_record(state::name, name_record_size);
        } else {
            stop(problem_kind::no_name_after_sync, byte, false);
        }
        break;
    case state::skipping:
        if (byte != data_block_marker && byte != end_record_marker) {
            ++skipped_;
            break;
        }
        // Reports the run and returns to the marker state, so that the same byte then falls
        // through and starts its record.
        end_skipping();
        [[fallthrough]];
    case state::marker:
        if (byte == data_block_marker) {
            begin_record(state::block, block_start_size);
        } else if (byte == end_record_marker) {
            begin_record(state::end_record, end_record_size);
        } else {
            // Only the first stray byte is remembered, and the run becomes one problem. Three
            // stray bytes from offset 100 on, then a marker, give offset 100 and a count of 3.
            skip_offset_ = offset_;
            skip_byte_ = byte;
            skipped_ = 1;
            state_ = state::skipping;
        }
        break;
    default:
        break;
    }
    // begin_record has just emptied the buffer for these states. The marker must go in here,
    // because feed moves past it and gather sees only the bytes after it.
    if (state_ == state::name || state_ == state::block || state_ == state::end_record) {
        // The marker is the record's first byte.
        if (gathered_size_ == 0) {
            gathered_[0] = byte;
            gathered_size_ = 1;
        }
    }
}

// Must be called while offset_ still stands on the marker. For a block, size is only the marker
// and count byte; gather enlarges it.
void image_reader::begin_record(state next, std::size_t size)
{
    state_ = next;
    record_offset_ = offset_;
    record_size_ = size;
    gathered_size_ = 0;
}

std::size_t image_reader::gather(const std::uint8_t* data, std::size_t size)
{
    // Never takes more than the record still lacks, so the bytes of the next record stay with
    // feed.
    const std::size_t taken = std::min(size, record_size_ - gathered_size_);
    std::memcpy(gathered_.data() + gathered_size_, data, taken);
    gathered_size_ += taken;
    if (gathered_size_ == record_size_) {
        // The count byte has just come in, so the full size is known and gathering goes on. With a
        // count of 16 the record grows from 2 bytes to block_head_size + 17. A full record is
        // always longer than 2, so this happens once per block.
        if (state_ == state::block && record_size_ == block_start_size) {
            record_size_ = block_record_size(gathered_[1]);
        } else {
            record_done(gathered_.data(), record_offset_);
        }
    }
    return taken;
}

void image_reader::record_done(const std::uint8_t* record, std::uint64_t offset)
{
    switch (state_) {
    case state::name:
        // Skips the marker. The view points into the gathered bytes, which the next record
        // overwrites, so a receiver that keeps the name must copy it.
        events_.name({reinterpret_cast<const char*>(record + 1), image_name.size()});
        state_ = state::marker;
        break;
    case state::block:
        block_done(record, offset);
        state_ = state::marker;
        break;
    case state::end_record:
        events_.end_record(offset, static_cast<std::uint16_t>(record[1] | (record[2] << 8U)));
        after_end_offset_ = offset + end_record_size;
        state_ = state::after_end;
        break;
    default:
        break;
    }
    gathered_size_ = 0;
}

// The route for a block that feed could not use in place. It must number, fold and report just as
// whole_blocks does, or the results would depend on how the image was cut into pieces.
void image_reader::block_done(const std::uint8_t* record, std::uint64_t offset)
{
    const block_record read = read_block(record);
    layout_ = folded(layout_, offset, read);
    image_block block;
    block.number = ++blocks_;
    block.offset = offset;
    block.address = read.address;
    block.data = read.data;
    block.stored_checksum = read.stored;
    block.computed_checksum = read.computed;
    if (blocks_wanted_) {
        events_.block(block);
    }
    // A block with a wrong checksum is still handed over first; its problem follows.
    if (!block.sound()) {
        bad_checksum(block.number, offset, block.address, block.stored_checksum, block.computed_checksum);
    }
}

template <bool wanted> const std::uint8_t* image_reader::whole_blocks(const std::uint8_t* p, const std::uint8_t* end)
{
    // The length is tested first, so that p[1] may be read. The loop ends at anything that is not
    // a block.
    while (end - p >= static_cast<std::ptrdiff_t>(block_start_size) && p[0] == data_block_marker) {
        const std::size_t record = block_record_size(p[1]);
        // The block goes on in a later piece: p stays on its marker, so that it is gathered
        // instead.
        if (static_cast<std::size_t>(end - p) < record) {
            break;
        }
        const block_record read = read_block(p);
        layout_ = folded(layout_, offset_, read);
        ++blocks_;
        // Chosen at compile time, so a run that only checks does not test the flag for each block.
        if constexpr (wanted) {
            // Its bytes are named from p, not copied from read: a copy of a
            // record just made stalls on the stores that made it.
            image_block block;
            block.number = blocks_;
            block.offset = offset_;
            block.address = read.address;
            block.data = {p + block_head_size, record - block_head_size - 1};
            block.stored_checksum = read.stored;
            block.computed_checksum = read.computed;
            events_.block(block);
        }
        if (read.computed != read.stored) {
            bad_checksum(blocks_, offset_, read.address, read.stored, read.computed);
        }
        p += record;
        // Moves only after the events, which need the offset of the block's marker.
        offset_ += record;
    }
    return p;
}

void image_reader::bad_checksum(std::uint64_t number, std::uint64_t offset, std::uint16_t address, std::uint8_t stored,
                                std::uint8_t computed)
{
    image_problem problem;
    problem.kind = problem_kind::bad_checksum;
    problem.offset = offset;
    problem.block = number;
    problem.address = address;
    problem.stored_checksum = stored;
    problem.computed_checksum = computed;
    events_.problem(problem);
}

// Ends the examination for good: no state leads out of stopped. With at_end set, offset_ is the
// size of the image and byte has no meaning.
void image_reader::stop(problem_kind kind, std::uint8_t byte, bool at_end)
{
    image_problem problem;
    problem.kind = kind;
    problem.offset = offset_;
    problem.byte = byte;
    problem.at_end = at_end;
    events_.problem(problem);
    state_ = state::stopped;
}

// Runs only once the run is over, since its length is not known earlier. The three skip fields
// need no reset: the next stray byte sets them all.
void image_reader::end_skipping()
{
    image_problem problem;
    problem.kind = problem_kind::bad_marker;
    problem.offset = skip_offset_;
    problem.byte = skip_byte_;
    problem.count = skipped_;
    events_.problem(problem);
    state_ = state::marker;
}

void image_reader::finish()
{
    image_problem problem;
    switch (state_) {
    case state::start:
        // An empty image ends here too, with offset 0 and at_end set.
        stop(problem_kind::no_name_record, 0, true);
        return;
    case state::leader:
        stop(problem_kind::no_sync_byte, 0, true);
        return;
    case state::after_sync:
        stop(problem_kind::no_name_after_sync, 0, true);
        return;
    case state::name:
    case state::block:
    case state::end_record:
        problem.kind = state_ == state::name    ? problem_kind::name_cut_short
                       : state_ == state::block ? problem_kind::block_cut_short
                                                : problem_kind::end_cut_short;
        problem.offset = record_offset_;
        problem.count = gathered_size_;
        // A block's size is not known before its count byte.
        problem.needed = state_ == state::block && record_size_ == block_start_size ? 0 : record_size_;
        // The cut block was never counted in blocks_, so its number is one more than the last
        // whole block's.
        problem.block = blocks_ + 1;
        events_.problem(problem);
        break;
    case state::skipping:
        // Stray bytes up to the end of the file give two problems: the run itself, then the
        // missing end record.
        end_skipping();
        [[fallthrough]];
    case state::marker:
        problem.kind = problem_kind::no_end_record;
        problem.offset = offset_;
        events_.problem(problem);
        break;
    case state::after_end:
        // An image that ends right after its end record finishes without a problem.
        if (after_end_ > 0) {
            problem.kind = problem_kind::bytes_after_end;
            problem.offset = after_end_offset_;
            problem.count = after_end_;
            events_.problem(problem);
        }
        break;
    case state::stopped:
        break;
    }
    // A second call of finish then reports nothing more.
    state_ = state::stopped;
}

} // namespace romblk
