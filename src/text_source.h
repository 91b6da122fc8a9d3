// SPDX-License-Identifier: MIT
// The input's text encodings: a UTF-8 byte-order mark is skipped, and
// UTF-16 text, with its mark or without, is read as the one-byte text it
// holds, so that the reading rules see the same bytes whatever an editor
// saved.
#pragma once

#include "byte_io.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace romblk {

// How the text's first bytes said it is encoded: by a mark, or for UTF-16
// without one, by two characters of ASCII each beside a 0x00 byte.
enum class text_encoding { plain, utf8_mark, utf16_little, utf16_big };

// A byte source over another that hands on the text's bytes: the mark
// taken off, and each UTF-16 unit one byte, that byte where the unit is
// below 0x80 and else a byte that is no digit, white space or colon; a
// U+FEFF at a line's start (joined files' marks) is skipped, and a last
// odd byte of UTF-16 is ignored. Plain text is read as it is, in the
// caller's reads; UTF-16 is made into text in the caller's buffer. Each
// read must ask for at least 4 bytes.
class text_source final : public byte_source {
public:
    explicit text_source(byte_source& raw) : raw_(raw) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    [[nodiscard]] bool failed() const override { return raw_.failed(); }
    [[nodiscard]] text_encoding encoding() const { return encoding_; }
    // Where in the file the text byte at offset stands, for a text of one
    // byte a byte; in UTF-16 the first U+0000's own offset is kept instead.
    [[nodiscard]] std::uint64_t file_offset_of(std::uint64_t offset) const { return mark_size_ + offset; }
    [[nodiscard]] bool is_utf16() const
    {
        return encoding_ == text_encoding::utf16_little || encoding_ == text_encoding::utf16_big;
    }
    // The file offset of the first U+0000 unit of UTF-16 text, if any.
    [[nodiscard]] const std::optional<std::uint64_t>& first_nul_unit() const { return first_nul_unit_; }

private:
    // The first read: the bytes of the input's start, the mark taken off.
    std::size_t read_start(std::uint8_t* data, std::size_t size);
    // Reads raw bytes into data; the count read, 0 once the input has ended.
    std::size_t read_raw(std::uint8_t* data, std::size_t size);
    // Makes the raw UTF-16 bytes at data into text there; the text's size,
    // the marks at lines' starts left out.
    std::size_t units_to_text(std::uint8_t* data, std::size_t raw_size);
    std::size_t read_units(std::uint8_t* data, std::size_t size);

    byte_source& raw_;
    text_encoding encoding_ = text_encoding::plain;
    bool started_ = false;
    bool raw_ended_ = false;
    // The first byte of a unit whose second byte is still to come.
    std::uint8_t odd_byte_ = 0;
    bool has_odd_byte_ = false;
    std::uint64_t mark_size_ = 0;
    // UTF-16 units read so far, and whether the next one starts a line.
    std::uint64_t units_ = 0;
    bool at_line_start_ = true;
    std::optional<std::uint64_t> first_nul_unit_;
};

} // namespace romblk
