// SPDX-License-Identifier: MIT
// The input pass: HEX text as DOS text, record lines decoded, checksums
// verified, data handed to the block writer.
#pragma once

#include "block_image.h"
#include "byte_io.h"
#include "hex_fast.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace romblk {

// Longest piece of a line taken at once, its LF included; a longer line
// goes on as further pieces, each examined as a line of its own.
inline constexpr std::size_t line_piece_max = 1023;
inline constexpr std::size_t max_record_data = 255;

// Gives the value of a hexadecimal digit, and 0 for any other character.
std::uint8_t hex_nibble(char c);
// Gives the byte spelled by the two digits at pos; a position past the line counts as 0.
std::uint8_t hex_byte(std::string_view line, std::size_t pos);
// Gives the 16-bit value spelled by the four digits at pos, high byte first.
std::uint16_t hex_word(std::string_view line, std::size_t pos);

// One decoded record line; its data bytes stand in the caller's area.
struct hex_record {
    std::uint8_t count = 0;
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    // All bytes, the checksum included, add up to 0 modulo 256.
    bool checksum_ok = false;
};

using record_area = std::span<std::uint8_t, max_record_data + 1>;

// Decodes one line of text into a record and its data bytes; empty when the
// line is not a record line. Never reads outside line.
std::optional<hex_record> decode_line(std::string_view line, record_area record_data);

// What the text showed of itself: whether it held any byte before its end
// or its 0x1A, and a line of Motorola S-record digits, for the word a file
// without a record draws; and where its first NUL byte stands in the text,
// which says it is none, records or not.
struct text_signs {
    bool any_byte = false;
    std::optional<std::uint64_t> nul_at;
    bool s_record_line = false;
};

// The input pass: takes the raw bytes of a HEX file as DOS text, decodes
// each record line, warns of bad ones and hands the data bytes on.
class hex_pass {
public:
    // path picks the fast path once; one this host cannot run means none.
    hex_pass(block_writer& writer, byte_sink& warnings, fast_path path = best_fast_path())
        : writer_(writer), warnings_(warnings), path_(can_run(path) ? path : fast_path::none)
    {
    }

    // Takes the next bytes of the input; false once a 0x1A byte has ended it.
    bool feed(const std::uint8_t* data, std::size_t size);
    // Ends the input: the piece of line still pending is examined. Without
    // it, as after a read error, that piece never is.
    void finish();

    // The record lines read so far.
    [[nodiscard]] std::uint64_t records() const { return record_number - 1; }
    [[nodiscard]] const text_signs& signs() const { return signs_; }

private:
    // Decodes the piece of line gathered in line_buffer and empties it.
    void examine_piece();
    // Checks, warns of and places one decoded record.
    void take_record(const hex_record& record);
    enum class warning { checksum, extended_address };
    // Writes one warning line naming the current record number.
    void warn(warning kind);

    block_writer& writer_;
    byte_sink& warnings_;
    fast_path path_;
    std::array<char, line_piece_max> line_buffer{};
    std::size_t line_fill = 0;
    std::array<std::uint8_t, record_area::extent> record_data{};
    // Counts record lines only; 64 bits so that it never wraps.
    std::uint64_t record_number = 1;
    bool ended = false;
    // The text's bytes fed before the current feed, and whether the next
    // piece starts a line.
    std::uint64_t fed_ = 0;
    bool at_line_start_ = true;
    text_signs signs_;
};

} // namespace romblk
