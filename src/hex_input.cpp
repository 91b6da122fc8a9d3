#include "hex_input.h"

#include <algorithm>
#include <charconv>

namespace romblk {

namespace {

constexpr std::uint8_t not_a_digit = 0x80;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_of_text = 0x1A;
constexpr std::string_view white_space = "\t\n\v\f\r ";

constexpr std::string_view checksum_warning = "warning: checksum error on line ";
constexpr std::string_view address_warning = "warning: extended address ignored on line ";

// Digit values, with not_a_digit set for every other byte, so that one OR
// over a record's digits tells whether all of them were digits.
constexpr std::array<std::uint8_t, 256> digit_table = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_a_digit);
    for (unsigned c = 0; c < 10; ++c) {
        table['0' + c] = static_cast<std::uint8_t>(c);
    }
    for (unsigned c = 0; c < 6; ++c) {
        table['A' + c] = static_cast<std::uint8_t>(10 + c);
        table['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return table;
}();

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

} // namespace

std::uint8_t hex_nibble(char c)
{
    return digit_table[static_cast<unsigned char>(c)] & 0x0FU;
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

bool hex_pass::feed(const std::uint8_t *data, std::size_t size)
{
    const std::uint8_t *p = data;
    const std::uint8_t *const end = data + size;
    while (p != end && !ended) {
        if (line_fill == 0 && *p == ':') {
            if (const std::uint8_t *next = take_clean_record(p, end)) {
                p = next;
                continue;
            }
        }
        const std::uint8_t c = *p++;
        if (c == carriage_return) {
            continue;
        }
        if (c == end_of_text) {
            finish();
            break;
        }
        line_buffer[line_fill++] = static_cast<char>(c);
        if (c == '\n' || line_fill == line_piece_max) {
            examine_piece();
        }
    }
    return !ended;
}

void hex_pass::finish()
{
    if (line_fill > 0) {
        examine_piece();
    }
    ended = true;
}

void hex_pass::abandon()
{
    line_fill = 0;
    ended = true;
}

// Decodes a record that stands whole in [p, end) as colon, digits and a
// (CR) LF line end, with no byte that the text rules would change; gives
// the byte after it, or null when the line needs the general path.
const std::uint8_t *hex_pass::take_clean_record(const std::uint8_t *p, const std::uint8_t *end)
{
    // Colon, count, address, type, checksum and the LF.
    constexpr std::ptrdiff_t shortest = 12;
    if (end - p < shortest) {
        return nullptr;
    }
    const std::uint8_t *digits = p + 1;
    unsigned invalid = 0;
    unsigned sum = 0;
    const auto next_byte = [&digits, &invalid, &sum] {
        const unsigned high = digit_table[digits[0]];
        const unsigned low = digit_table[digits[1]];
        digits += 2;
        invalid |= high | low;
        const auto value = static_cast<std::uint8_t>((high << 4U) | low);
        sum += value;
        return value;
    };
    hex_record record;
    record.count = next_byte();
    const std::ptrdiff_t text_size = 1 + 2 * (std::ptrdiff_t{record.count} + 5);
    if (end - p <= text_size) {
        return nullptr;
    }
    const std::uint8_t *line_end = p + text_size;
    if (*line_end == carriage_return && end - line_end > 1) {
        ++line_end;
    }
    if (*line_end != '\n') {
        return nullptr;
    }
    const unsigned high = next_byte();
    record.address = static_cast<std::uint16_t>((high << 8U) | next_byte());
    record.type = next_byte();
    for (std::size_t i = 0; i < record.count; ++i) {
        record_data[i] = next_byte();
    }
    next_byte();
    if ((invalid & not_a_digit) != 0) {
        return nullptr;
    }
    record.checksum_ok = (sum & 0xFFU) == 0;
    take_record(record);
    return line_end + 1;
}

void hex_pass::examine_piece()
{
    const std::string_view piece(line_buffer.data(), line_fill);
    line_fill = 0;
    if (const auto record = decode_line(piece, record_data)) {
        take_record(*record);
    }
}

void hex_pass::take_record(const hex_record &record)
{
    if (!record.checksum_ok) {
        warn(checksum_warning);
    }
    if (!is_address_record(record.type)) {
        writer_.put_bytes(record.address, record_data.data(), record.count);
    } else if (is_extended_base(record.type) && std::any_of(record_data.begin(), record_data.begin() + record.count,
                                                            [](std::uint8_t b) { return b != 0; })) {
        warn(address_warning);
    }
    ++record_number;
}

// Writes one warning line naming the current record.
void hex_pass::warn(std::string_view text)
{
    std::array<char, 80> line{};
    const auto head_end = std::copy(text.begin(), text.end(), line.begin());
    char *number_end = std::to_chars(head_end, line.end() - 1, record_number).ptr;
    *number_end++ = '\n';
    warnings_.write(reinterpret_cast<const std::uint8_t *>(line.data()),
                    static_cast<std::size_t>(number_end - line.data()));
}

} // namespace romblk
