// SPDX-License-Identifier: MIT
// Reads a block image as a stream: leader and sync byte, name record, data
// blocks with their checksums, end record, and each problem once with its
// file offset. Works on bytes alone; the caller reads the file.
#pragma once

#include "format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace romblk {

struct image_block {
    // Counted from 1 in file order.
    std::uint64_t number = 0;
    // Where its marker stands.
    std::uint64_t offset = 0;
    std::uint16_t address = 0;
    // 1 to 256 bytes, valid during the call that hands it over.
    std::span<const std::uint8_t> data;
    std::uint8_t stored_checksum = 0;
    std::uint8_t computed_checksum = 0;

    [[nodiscard]] bool sound() const { return stored_checksum == computed_checksum; }
};

enum class problem_kind {
    // Neither a name record nor a leader at the start.
    no_name_record,
    // A leader of zero bytes that ends in another byte than the sync byte.
    no_sync_byte,
    // A sync byte that no name record follows.
    no_name_after_sync,
    // The name record, a block or the end record cut short by the end of the file.
    name_cut_short,
    block_cut_short,
    end_cut_short,
    // A byte other than a block's or the end record's marker; the reading
    // goes on at the next marker.
    bad_marker,
    bad_checksum,
    no_end_record,
    bytes_after_end,
};

struct image_problem {
    problem_kind kind{};
    std::uint64_t offset = 0;
    // The byte found, for no_sync_byte, no_name_after_sync and bad_marker;
    // for the first two, at_end says the file ended there instead.
    std::uint8_t byte = 0;
    bool at_end = false;
    // Bytes skipped (bad_marker) or after the end record; bytes there and
    // bytes needed, for a record cut short.
    std::uint64_t count = 0;
    std::uint64_t needed = 0;
    // The block, for bad_checksum and block_cut_short.
    std::uint64_t block = 0;
    std::uint16_t address = 0;
    std::uint8_t stored_checksum = 0;
    std::uint8_t computed_checksum = 0;
};

// What the reader finds, in file order.
class image_events {
public:
    // A leader of zero bytes and the sync byte, skipped.
    virtual void leader(std::uint64_t zeros) = 0;
    virtual void name(std::string_view name) = 0;
    virtual void block(const image_block& block) = 0;
    virtual void end_record(std::uint64_t offset, std::uint16_t entry) = 0;
    virtual void problem(const image_problem& problem) = 0;

protected:
    image_events() = default;
    image_events(const image_events&) = default;
    image_events& operator=(const image_events&) = default;
    ~image_events() = default;
};

class image_reader {
public:
    // Where nobody wants the blocks, only their problems, a block that
    // stands whole in the bytes at hand is checked without an event.
    explicit image_reader(image_events& events, bool blocks_wanted = true)
        : events_(events), blocks_wanted_(blocks_wanted)
    {
    }

    // Takes the next bytes of the image.
    void feed(const std::uint8_t* data, std::size_t size);
    // Whether the blocks go on to the events from here on.
    void want_blocks(bool wanted) { blocks_wanted_ = wanted; }
    // Ends the image: reports what the end of the file cuts short or leaves out.
    void finish();
    // Bytes taken so far.
    [[nodiscard]] std::uint64_t size() const { return offset_; }
    // Blocks read so far, whole or cut short.
    [[nodiscard]] std::uint64_t blocks() const { return blocks_; }
    // A fold of every whole block's offset, address, size and checksums:
    // two readings of an image whose blocks differ tell this apart.
    [[nodiscard]] std::uint64_t layout() const { return layout_; }

private:
    enum class state { start, leader, after_sync, name, marker, skipping, block, end_record, after_end, stopped };

    // Takes the byte at offset_ where no record is being gathered.
    void take_byte(std::uint8_t byte);
    // Takes bytes of the record being gathered; how many it took.
    std::size_t gather(const std::uint8_t* data, std::size_t size);
    void begin_record(state next, std::size_t size);
    // Acts on a record whole, in place or gathered, that starts at offset.
    void record_done(const std::uint8_t* record, std::uint64_t offset);
    void block_done(const std::uint8_t* record, std::uint64_t offset);
    // Takes the whole blocks from p on, each an event where they are
    // wanted; where they end.
    template <bool wanted> const std::uint8_t* whole_blocks(const std::uint8_t* p, const std::uint8_t* end);
    void bad_checksum(std::uint64_t number, std::uint64_t offset, std::uint16_t address, std::uint8_t stored,
                      std::uint8_t computed);
    void stop(problem_kind kind, std::uint8_t byte, bool at_end);
    void end_skipping();

    image_events& events_;
    bool blocks_wanted_;
    state state_ = state::start;
    std::uint64_t offset_ = 0;
    std::uint64_t zeros_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t layout_ = 0;
    // The record being gathered: where it starts, how long it is, and how
    // much of it is in gathered_.
    std::uint64_t record_offset_ = 0;
    std::size_t record_size_ = 0;
    std::size_t gathered_size_ = 0;
    std::array<std::uint8_t, block_head_size + max_block_size + 1> gathered_{};
    // The run of bytes being skipped for want of a marker.
    std::uint64_t skip_offset_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint8_t skip_byte_ = 0;
    std::uint64_t after_end_offset_ = 0;
    std::uint64_t after_end_ = 0;
};

} // namespace romblk
