// SPDX-License-Identifier: MIT
// The input's text encodings: a UTF-8 byte-order mark is skipped, and
// UTF-16 text with its mark is read as the one-byte text it holds, so that
// the reading rules see the same bytes whatever an editor saved.
#pragma once

#include "byte_io.h"

#include <cstddef>
#include <cstdint>

namespace romblk {

// How the text's first bytes said it is encoded.
enum class text_encoding { plain, utf8_mark, utf16_little, utf16_big };

// A byte source over another that hands on the text's bytes: the mark
// taken off, and each UTF-16 unit one byte, that byte where the unit is
// below 0x80 and else a byte that is no digit, white space or colon; a last
// odd byte of UTF-16 is ignored. Plain text is read as it is, in the
// caller's reads; UTF-16 is made into text in the caller's buffer. Each
// read must ask for at least 4 bytes.
class text_source final : public byte_source {
public:
    explicit text_source(byte_source& raw) : raw_(raw) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    [[nodiscard]] bool failed() const override { return raw_.failed(); }
    [[nodiscard]] text_encoding encoding() const { return encoding_; }

private:
    // The first read: the bytes of the input's start, the mark taken off.
    std::size_t read_start(std::uint8_t* data, std::size_t size);
    // Reads raw bytes after those already at data; false once the input ended.
    std::size_t read_raw(std::uint8_t* data, std::size_t size);
    // Makes the raw UTF-16 bytes at data into text there; the text's size.
    std::size_t units_to_text(std::uint8_t* data, std::size_t raw_size);
    std::size_t read_units(std::uint8_t* data, std::size_t size);

    byte_source& raw_;
    text_encoding encoding_ = text_encoding::plain;
    bool started_ = false;
    bool raw_ended_ = false;
    // The first byte of a unit whose second byte is still to come.
    std::uint8_t odd_byte_ = 0;
    bool has_odd_byte_ = false;
};

} // namespace romblk
