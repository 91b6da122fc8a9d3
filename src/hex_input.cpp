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

constexpr std::string_view hex_digits = "0123456789ABCDEFabcdef";

// Value of a hexadecimal digit character, or not_a_digit.
constexpr std::uint8_t digit_value(unsigned char c)
{
    const std::size_t at = hex_digits.find(static_cast<char>(c));
    return at == std::string_view::npos ? not_a_digit : static_cast<std::uint8_t>(at < 16 ? at : at - 6);
}

constexpr std::array<std::uint8_t, 256> digit_table = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c) {
        table[c] = digit_value(static_cast<unsigned char>(c));
    }
    return table;
}();

// The byte spelled by a pair of characters, indexed by first | second << 8,
// with pair_invalid set where either is no digit: one lookup for two digits.
constexpr std::uint16_t pair_invalid = 0x100;
constexpr std::array<std::uint16_t, 0x10000> pair_table = [] {
    std::array<std::uint16_t, 0x10000> table{};
    table.fill(pair_invalid);
    for (const char high : hex_digits) {
        for (const char low : hex_digits) {
            const auto first = static_cast<unsigned char>(high);
            const auto second = static_cast<unsigned char>(low);
            table[unsigned{first} | (unsigned{second} << 8U)] =
                static_cast<std::uint16_t>((digit_value(first) << 4U) | digit_value(second));
        }
    }
    return table;
}();

// The pair of characters at p as an index into pair_table.
inline unsigned pair_at(const std::uint8_t* p)
{
    return p[0] | (unsigned{p[1]} << 8U);
}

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

bool hex_pass::feed(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + size;
    while (p != end && !ended) {
        if (line_fill == 0 && *p == ':') {
            if (const std::uint8_t* next = take_clean_record(p, end)) {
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
const std::uint8_t* hex_pass::take_clean_record(const std::uint8_t* p, const std::uint8_t* end)
{
    // Colon, count, address, type, checksum and the LF.
    constexpr std::ptrdiff_t shortest = 12;
    if (end - p < shortest) {
        return nullptr;
    }
    const std::uint8_t* const digits = p + 1;
    const unsigned count = pair_table[pair_at(digits)];
    const std::ptrdiff_t text_size = 1 + 2 * (std::ptrdiff_t{count & 0xFFU} + 5);
    if (end - p <= text_size) {
        return nullptr;
    }
    const std::uint8_t* line_end = p + text_size;
    if (*line_end == carriage_return && end - line_end > 1) {
        ++line_end;
    }
    if (*line_end != '\n') {
        return nullptr;
    }
    // Each value carries pair_invalid when its two characters are not both digits.
    const unsigned high = pair_table[pair_at(digits + 2)];
    const unsigned low = pair_table[pair_at(digits + 4)];
    const unsigned type = pair_table[pair_at(digits + 6)];
    unsigned flags = count | high | low | type;
    unsigned sum = count + high + low + type;
    const std::uint8_t* data = digits + 8;
    const std::size_t size = count & 0xFFU;
    for (std::size_t i = 0; i < size; ++i, data += 2) {
        const unsigned value = pair_table[pair_at(data)];
        flags |= value;
        sum += value;
        record_data[i] = static_cast<std::uint8_t>(value);
    }
    const unsigned checksum = pair_table[pair_at(data)];
    if (((flags | checksum) & pair_invalid) != 0) {
        return nullptr;
    }
    hex_record record;
    record.count = static_cast<std::uint8_t>(size);
    record.address = static_cast<std::uint16_t>((high << 8U) | low);
    record.type = static_cast<std::uint8_t>(type);
    record.checksum_ok = ((sum + checksum) & 0xFFU) == 0;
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

void hex_pass::take_record(const hex_record& record)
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
    char* number_end = std::to_chars(head_end, line.end() - 1, record_number).ptr;
    *number_end++ = '\n';
    warnings_.write(reinterpret_cast<const std::uint8_t*>(line.data()),
                    static_cast<std::size_t>(number_end - line.data()));
}

} // namespace romblk
