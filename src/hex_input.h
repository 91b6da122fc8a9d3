#pragma once

#include "block_image.h"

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

// The clean-record path's inner step: pairs of hexadecimal digits from chars
// into bytes at out, adding the bytes to sum; false if any of the 2 * pairs
// characters is not a digit (out and sum then hold no meaning). readable
// counts the characters that may be read from chars, at least 2 * pairs;
// out has room for pairs + pair_slack bytes.
inline constexpr std::size_t pair_slack = 16;
bool decode_digit_pairs(const std::uint8_t* chars, std::size_t pairs, std::size_t readable, std::uint8_t* out,
                        unsigned& sum);
// The portable form of decode_digit_pairs, one table lookup a pair.
bool decode_digit_pairs_scalar(const std::uint8_t* chars, std::size_t pairs, std::uint8_t* out, unsigned& sum);

// Whether this processor and build can run the AVX2 fast path.
bool host_has_avx2();

// The input pass: takes the raw bytes of a HEX file as DOS text, decodes
// each record line, warns of bad ones and hands the data bytes on.
class hex_pass {
public:
    // allow_avx2 is there for the tests, to run the SSE2 fast path on any host.
    hex_pass(block_writer& writer, byte_sink& warnings, bool allow_avx2 = true)
        : writer_(writer), warnings_(warnings), use_avx2(allow_avx2 && host_has_avx2())
    {
    }

    // Takes the next bytes of the input; false once a 0x1A byte has ended it.
    bool feed(const std::uint8_t* data, std::size_t size);
    // Ends the input: the piece of line still pending is examined.
    void finish();
    // Ends the input after a read error: the pending piece is dropped.
    void abandon();

private:
    // The fast path: the whole, clean record lines from p on; where they end.
    const std::uint8_t* take_clean_records(const std::uint8_t* p, const std::uint8_t* end);
    // The same for short records, with AVX2; stops at the first other line.
    const std::uint8_t* take_short_records_avx2(const std::uint8_t* p, const std::uint8_t* end);
    // Places a record decoded on a fast path, its data bytes in record_data.
    void take_fast_record(std::uint16_t address, std::uint8_t type, std::size_t size, bool checksum_ok);
    // Decodes the piece of line gathered in line_buffer and empties it.
    void examine_piece();
    // Checks, warns of and places one decoded record with its data bytes.
    void take_record(const hex_record& record, const std::uint8_t* data);
    // Writes one warning line, text followed by the current record number.
    void warn(std::string_view text);

    block_writer& writer_;
    byte_sink& warnings_;
    std::array<char, line_piece_max> line_buffer{};
    std::size_t line_fill = 0;
    // The data bytes of a record, with room for the fast paths' vector stores.
    std::array<std::uint8_t, record_area::extent + pair_slack> record_data{};
    // Counts record lines only; 64 bits so that it never wraps.
    std::uint64_t record_number = 1;
    bool ended = false;
    bool use_avx2;
};

} // namespace romblk
