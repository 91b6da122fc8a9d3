// SPDX-License-Identifier: MIT
#include "intel_hex.h"

#include <cstdio>
#include <string>

namespace romblk_test {

// Generates Intel HEX text and test bytes: sound records, whole files, records with one spoiled
// digit, UTF-16 copies and a repeatable ROM pattern. hex_record_line computes the checksum, and
// hex_file and non_digit_sweep build on it. The sweep then edits the finished line by character
// position, so it depends on the layout of colon, count, address, type, data and checksum, at two
// digits per byte.
bytes utf16(const std::string& text, bool little_endian)
{
    bytes out = little_endian ? bytes{0xFF, 0xFE} : bytes{0xFE, 0xFF};
    for (const char c : text) {
        const auto low = static_cast<std::uint8_t>(c);
        // Bytes from 0x80 up do not keep their value as a code unit: 0x85 becomes 0x2085.
        const std::uint8_t high = low < 0x80 ? 0x00 : 0x20;
        out.push_back(little_endian ? low : high);
        out.push_back(little_endian ? high : low);
    }
    return out;
}

std::string repeat(const std::string& text, std::size_t n)
{
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

// The count field is one byte, so data may hold at most 255 bytes. Four bytes 1, 2, 3, 4 at
// address 0 sum to 0x0E with the count, giving ":0400000001020304F2".
std::string hex_record_line(std::uint8_t type, std::uint16_t address, const bytes& data, const std::string& eol)
{
    bytes fields = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF), type};
    fields.insert(fields.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const auto v : fields) {
        sum += v;
    }
    // The outer mask turns 256 into 0 when the low byte of the sum is already 0.
    fields.push_back(static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF));
    std::string line = ":";
    for (const auto v : fields) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", v);
        line += digits;
    }
    return line + eol;
}

// per_record must be 1 to 255: zero would never advance, and more would not fit the count byte.
// Ten bytes at 4 per record give records of 4, 4 and 2, and empty data gives just the end record.
std::string hex_file(const bytes& data, std::uint16_t start, std::size_t per_record, const std::string& eol)
{
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += per_record) {
        const std::size_t n = std::min(per_record, data.size() - at);
        text += hex_record_line(
            0x00, static_cast<std::uint16_t>(start + at),
            bytes(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n)),
            eol);
    }
    return text + hex_record_line(0x01, 0, {}, eol);
}

std::vector<std::string> non_digit_sweep(std::size_t count, std::uint16_t address, const std::string& eol)
{
    bytes data(count);
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    const std::string sound = hex_record_line(0x00, address, data, "");
    const std::size_t checksum_at = sound.size() - 2;
    std::vector<std::string> lines;
    for (std::size_t at = 1; at < sound.size(); ++at) {
        // Positions 1 to 8 hold count, address and type; data starts at 9. A non-digit in the data
        // yields one line, elsewhere at least one more.
        const bool in_head = at < 9 || at >= checksum_at;
        for (const char c : non_digits) {
            std::string line = sound;
            line[at] = c;
            lines.push_back(line + eol);
            if (!in_head) {
                continue;
            }
            // The pairs as a check that missed the non-digit reads them: its pair as 0.
            const std::size_t spoiled_pair = (at - 1) / 2;
            // Normally the checksum is adjusted to balance the sum. If the checksum itself is
            // spoiled, pair 2, the low address byte, is adjusted instead.
            const std::size_t fixed_pair = at >= checksum_at ? 2 : (checksum_at - 1) / 2;
            std::string missed = line;
            const auto pairs = [&](const std::string& text, std::size_t last) {
                unsigned sum = 0;
                for (std::size_t pair = 0; 1 + 2 * pair + 1 < last; ++pair) {
                    // Skipping the spoiled pair counts it as 0 and keeps the non-digit away from
                    // stoul. The adjusted pair is left out because its new value is computed from
                    // this sum.
                    if (pair != spoiled_pair && pair != fixed_pair) {
                        sum += static_cast<unsigned>(std::stoul(text.substr(1 + 2 * pair, 2), nullptr, 16));
                    }
                }
                return sum;
            };
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", (0x100U - (pairs(missed, missed.size()) & 0xFFU)) & 0xFFU);
            // For one data byte 0x10 at address 0, with x as the non-digit, position 1 gives
            // ":x100000010F0": the readable pairs sum to 0x100.
            missed.replace(1 + 2 * fixed_pair, 2, digits);
            lines.push_back(missed + eol);
            if (at <= 2) {
                // No data bytes to such a check: count, address, type, checksum.
                std::string short_line = line.substr(0, 9) + "00";
                // The limit of 9 stops the sum after the type. In the same example the line
                // becomes ":x100000000".
                std::snprintf(digits, sizeof digits, "%02X", (0x100U - (pairs(short_line, 9) & 0xFFU)) & 0xFFU);
                short_line.replace(9, 2, digits);
                lines.push_back(short_line + eol);
            }
        }
    }
    return lines;
}

bytes rom_pattern(std::size_t n)
{
    bytes b(n);
    // The xorshift state must not be zero, or it would stay zero. With a fixed start, a shorter
    // pattern is a prefix of a longer one.
    std::uint32_t x = 0x12345678;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

} // namespace romblk_test
