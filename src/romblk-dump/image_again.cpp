// SPDX-License-Identifier: MIT
#include "image_again.h"

#include "file_io.h"

namespace romblk::dump {

namespace {

// The session's lines, made as a store takes them, go straight on to the
// report.
class straight_on final : public byte_store {
public:
    explicit straight_on(byte_sink& out) : out_(out) {}
    void write(const std::uint8_t* data, std::size_t size) override { out_.write(data, size); }
    std::span<std::uint8_t> room(std::size_t size) override { return out_.room(size); }
    void done(std::size_t used) override { out_.done(used); }
    // Each line has already gone to out_ as it was written, so nothing is left to copy here.
    bool copy_to(byte_sink&) override { return true; }
    [[nodiscard]] int error() const override { return 0; }

private:
    byte_sink& out_;
};

bool same_stats(const image_stats& a, const image_stats& b)
{
    return a.size == b.size && a.blocks == b.blocks && a.problems == b.problems;
}

} // namespace

bool read_image(host::file& image, std::span<std::uint8_t> buffer, dump_session& session)
{
    for (;;) {
        const std::ptrdiff_t got = image.read(buffer.data(), buffer.size());
        // A short read is fed as it is and the loop goes on; only 0 ends the image, and a negative
        // count is a failure.
        if (got <= 0) {
            return got == 0;
        }
        session.feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

bool image_again::can_read_again(const host::file& image, const host::file_version& version)
{
    const auto identity = image.identity();
    // The bound is strict: an image of exactly 262144 bytes (1 << 18) is read once.
    return identity && identity->regular && version.size > worth_reading_again;
}

void image_again::first_reading(const dump_session& first, const host::file_version& version)
{
    stats_ = first.stats();
    layout_ = first.layout();
    version_ = version;
}

void image_again::write(const std::uint8_t* data, std::size_t size)
{
    if (made_again_) {
        return;
    }
    if (kept_.size() + size > host::spool::memory_limit) {
        made_again_ = true;
        // The swap gives the string's memory back, which clear() need not do; the lines dropped
        // here come back only through copy_to's new reading.
        std::string().swap(kept_);
        return;
    }
    kept_.append(reinterpret_cast<const char*>(data), size);
}

bool image_again::copy_to(byte_sink& out)
{
    if (!made_again_) {
        out.write(reinterpret_cast<const std::uint8_t*>(kept_.data()), kept_.size());
        return true;
    }
    // A failure or a change is final: later calls return false without reading the image again.
    if (error_ != 0 || changed_) {
        return false;
    }
    // read_image starts from where the file stands, and the first reading left that at the end.
    if (!image_.rewind()) {
        error_ = image_.error();
        return false;
    }
    straight_on lines(out);
    const bool blocks = section_ == section::block_list;
    dump_session again({.report = true,
                        .blocks = blocks,
                        .block_lines = blocks ? &lines : nullptr,
                        .map_lines = blocks ? nullptr : &lines});
    if (!read_image(image_, buffer_, again)) {
        error_ = image_.error();
        return false;
    }
    again.finish();
    const auto now = image_.version();
    // This can be known only once the lines have gone to out, so on false out may already hold the
    // whole section. The version is taken after the reading, to catch a change made during it, and
    // one that can't be had counts as a change; error_ stays 0 here.
    changed_ = !same_stats(again.stats(), stats_) || again.layout() != layout_ || !now || !(*now == version_);
    return !changed_;
}

} // namespace romblk::dump
