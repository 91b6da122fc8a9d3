// SPDX-License-Identifier: MIT
#include "intel_hex.h"

#include <cstdio>

namespace romblk_test {

std::string repeat(const std::string& text, std::size_t n)
{
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

std::string hex_record_line(std::uint8_t type, std::uint16_t address, const bytes& data, const std::string& eol)
{
    bytes fields = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF), type};
    fields.insert(fields.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const auto v : fields) {
        sum += v;
    }
    fields.push_back(static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF));
    std::string line = ":";
    for (const auto v : fields) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", v);
        line += digits;
    }
    return line + eol;
}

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

bytes rom_pattern(std::size_t n)
{
    bytes b(n);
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
