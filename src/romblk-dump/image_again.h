// SPDX-License-Identifier: MIT
// The report's long sections made again, from a later reading of an image
// that can be read again, straight into the report: so that a block list
// or a load map of millions of lines is never kept. The load map keeps
// what the first reading makes of it while that fits in memory, and is
// made again only past that. Each later reading must find what the first
// one found, or the report is not of one file.
#pragma once

#include "byte_io.h"
#include "host.h"
#include "session.h"

#include <cstdint>
#include <span>
#include <string>

namespace romblk::dump {

// The image, read whole into the session from where the file stands; false
// where a read failed, the image's error() then saying why.
bool read_image(host::file& image, std::span<std::uint8_t> buffer, dump_session& session);

class image_again final : public byte_store {
public:
    enum class section { block_list, load_map };

    // image is read again from its start through buffer, which is free
    // once the first reading has ended.
    image_again(host::file& image, std::span<std::uint8_t> buffer, section which)
        : image_(image), buffer_(buffer), section_(which), made_again_(which == section::block_list)
    {
    }

    // Whether a file can be read again from its start, a regular file, and
    // is long enough for that to pay: past this size, its report could
    // pass what a store keeps in memory. A shorter image is read once, as
    // a ROM's image is.
    static constexpr std::uint64_t worth_reading_again = std::uint64_t{1} << 18U;
    static bool can_read_again(const host::file& image, const host::file_version& version);

    // What the first reading found, which each later one must find again;
    // version is the file's before the first reading.
    void first_reading(const dump_session& first, const host::file_version& version);

    // The first reading's lines: none of the block list; the load map's,
    // kept while they fit in memory, and after that no more.
    void write(const std::uint8_t* data, std::size_t size) override;
    [[nodiscard]] bool taking() const override { return !made_again_; }
    // Writes the lines kept, or reads the image again and writes the
    // section's lines to out; false where a read failed (why in error())
    // or the image has changed.
    bool copy_to(byte_sink& out) override;
    [[nodiscard]] int error() const override { return error_; }
    // Whether a later reading found another image than the first.
    [[nodiscard]] bool changed() const { return changed_; }

private:
    host::file& image_;
    std::span<std::uint8_t> buffer_;
    section section_;
    image_stats stats_;
    std::uint64_t layout_ = 0;
    host::file_version version_;
    int error_ = 0;
    bool changed_ = false;
    std::string kept_;
    // Whether copy_to makes the lines again: always the block list's, and
    // the load map's once they passed what memory keeps.
    bool made_again_;
};

} // namespace romblk::dump
