// SPDX-License-Identifier: MIT
// Intel HEX of an image: the loaded bytes in file order, block by block,
// and the loaded memory by address, each address once.
#pragma once

#include "byte_io.h"
#include "load_map.h"
#include "text_format.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>

namespace romblk::dump {

// The block HEX: each block as type 00 records of 16 bytes counted from
// the block's first byte, the last one shorter. No record crosses the
// block's end or 0xFFFF, so that every HEX reader places them alike.
//
// A block that wraps is cut at 0xFFFF and counted again from 0x0000: one
// of 32 bytes at 0xFFF8 gives records at 0xFFF8 (8 bytes), 0x0000 (16) and
// 0x0010 (8). Lines end in CR LF; an end-of-file record comes last.
//
// The ROM filler that ends a romblk image is left out, since romblk adds
// it again. The records that may hold it wait (as many as the filler's
// bytes fill) until the load map has said whether the image ends in it;
// a record that holds data and filler is then cut where the filler begins.
class hex_output {
public:
    explicit hex_output(byte_sink& out) : out_(out) {}

    void block(std::uint16_t address, std::span<const std::uint8_t> data);
    // Ends the file: the waiting records, less the filler where the image
    // ends in it, then the end-of-file record; every line handed to out.
    void finish(bool ends_in_filler);

private:
    // A record not yet written, at its place in the range of contiguous blocks.
    struct waiting_record {
        std::uint16_t address;
        std::uint64_t position;
        std::uint8_t size;
        std::array<std::uint8_t, 16> bytes;
    };

    void write_waiting_before(std::uint64_t position);

    line_batch out_;
    std::deque<waiting_record> waiting_;
    // Where the range of contiguous blocks goes on, its bytes so far, and
    // the 0xFF bytes that end it.
    std::uint16_t next_address_ = 0;
    std::uint64_t range_bytes_ = 0;
    std::uint64_t ff_tail_ = 0;
};

// Writes the loaded memory as Intel HEX that every reader takes: each
// address once, with the byte loaded last, in type 00 records within each
// 16-byte row, a record for each run of loaded addresses there, lowest
// first, never past 0xFFFF; CR LF, and an end-of-file record last. The ROM
// filler is left out where the image ends in it, as the block HEX leaves it.
void write_memory_hex(byte_sink& out, const loaded_memory& memory, bool leave_out_filler);

} // namespace romblk::dump
