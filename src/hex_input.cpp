// SPDX-License-Identifier: MIT
// The reading rules: DOS text, pieces of lines, record lines and their
// checksums, and what each record hands to the block writer.
#include "hex_input.h"

#include "text_format.h"

#include <algorithm>
#include <cstdio>

namespace romblk {

namespace {

constexpr char carriage_return = 0x0D;
constexpr char end_of_text = 0x1A;
constexpr std::string_view white_space = "\t\n\v\f\r ";
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// Digit value at pos, 0 past the end of the line.
std::uint8_t digit_at(std::string_view line, std::size_t pos)
{
    return pos < line.size() ? hex_nibble(line[pos]) : std::uint8_t{0};
}

// Types 02 to 05 carry segment, linear or start addresses, not data.
constexpr bool is_address_record(std::uint8_t type)
{
    return type >= 0x02 && type <= 0x05;
}

// Types 02 and 04 name a base above the 16-bit space unless their data are 0.
constexpr bool is_extended_base(std::uint8_t type)
{
    return type == 0x02 || type == 0x04;
}

// S, a digit and hex digits alone to the line's end, after white space.
bool is_s_record_line(std::string_view piece)
{
    if (!piece.empty() && piece.back() == '\n') {
        piece.remove_suffix(1);
    }
    const std::size_t start = piece.find_first_not_of(white_space);
    if (start == std::string_view::npos || piece.size() - start < 3 || piece[start] != 'S' || piece[start + 1] < '0' ||
        piece[start + 1] > '9') {
        return false;
    }
    return piece.find_first_not_of("0123456789ABCDEFabcdef", start + 2) == std::string_view::npos;
}

} // namespace

std::uint8_t hex_nibble(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return 0;
}

std::uint8_t hex_byte(std::string_view line, std::size_t pos)
{
    return static_cast<std::uint8_t>((digit_at(line, pos) << 4U) | digit_at(line, pos + 1));
}

std::uint16_t hex_word(std::string_view line, std::size_t pos)
{
    return static_cast<std::uint16_t>((hex_byte(line, pos) << 8U) | hex_byte(line, pos + 2));
}

std::optional<hex_record> decode_line(std::string_view line, record_area record_data)
{
    const std::size_t colon = line.find_first_not_of(white_space);
    if (colon == std::string_view::npos || line[colon] != ':') {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(colon + 1);
    hex_record record;
    record.count = hex_byte(digits, 0);
    record.address = hex_word(digits, 2);
    record.type = hex_byte(digits, 6);
    unsigned sum = record.count + (record.address >> 8U) + (record.address & 0xFFU) + record.type;
    for (std::size_t i = 0; i < record.count; ++i) {
        record_data[i] = hex_byte(digits, 8 + 2 * i);
        sum += record_data[i];
    }
    sum += hex_byte(digits, 8 + 2 * std::size_t{record.count});
    record.checksum_ok = (sum & 0xFFU) == 0;
    return record;
}

bool hex_pass::feed(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + size;
    // Once one byte stands before the end of the text, the file is not empty.
    if (size > 0 && !ended && *p != end_of_text) {
        signs_.any_byte = true;
    }
    while (p != end && !ended) {
        // At the start of a line, a run of clean records may go in bulk; the
        // line it stops at goes the plain way, never offered to it again.
        if (line_fill == 0 && *p == ':' && path_ != fast_path::none) {
            const fast_run run = take_clean_records(path_, p, end, writer_);
            record_number += run.records;
            at_line_start_ = at_line_start_ || run.records > 0;
            p = run.next;
            if (p == end) {
                break;
            }
        }
        const char c = static_cast<char>(*p++);
        if (c == carriage_return) {
            continue;
        }
        // Every byte that is no clean record's comes this way, so a NUL is
        // seen wherever it stands, at no cost to the records.
        if (c == '\0' && !signs_.nul_at) {
            signs_.nul_at = fed_ + static_cast<std::uint64_t>(p - 1 - data);
        }
        if (c == end_of_text) {
            finish();
            break;
        }
        line_buffer[line_fill++] = c;
        if (c == '\n' || line_fill == line_piece_max) {
            examine_piece();
        }
    }
    fed_ += size;
    return !ended;
}

void hex_pass::finish()
{
    if (line_fill > 0) {
        examine_piece();
    }
    ended = true;
}

void hex_pass::examine_piece()
{
    std::string_view piece(line_buffer.data(), line_fill);
    line_fill = 0;
    // A UTF-8 mark at a line's start, as files joined with cat leave, is
    // skipped as the one at the file's start is.
    if (at_line_start_ && piece.starts_with(utf8_mark)) {
        piece.remove_prefix(utf8_mark.size());
    }
    at_line_start_ = piece.ends_with('\n');
    if (const auto record = decode_line(piece, record_data)) {
        take_record(*record);
        return;
    }
    // Only a file without a record asks what its other lines were.
    if (record_number == 1) {
        signs_.s_record_line = signs_.s_record_line || is_s_record_line(piece);
    }
}

void hex_pass::take_record(const hex_record& record)
{
    if (!record.checksum_ok) {
        warn(warning::checksum);
    }
    const auto data = std::span(record_data).first(record.count);
    if (!is_address_record(record.type)) {
        writer_.put_bytes(record.address, data.data(), data.size());
    } else if (is_extended_base(record.type) &&
               std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; })) {
        warn(warning::extended_address);
    }
    ++record_number;
}

// The reading rules' own words, the same for every program that reads HEX.
void hex_pass::warn(warning kind)
{
    const auto line = static_cast<unsigned long long>(record_number);
    if (kind == warning::checksum) {
        put_formatted(warnings_, "warning: checksum error on line %llu\n", line);
    } else {
        put_formatted(warnings_, "warning: extended address ignored on line %llu\n", line);
    }
}

} // namespace romblk
