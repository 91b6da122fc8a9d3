// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace romblk::host {

byte_buffer::byte_buffer(std::size_t size)
{
    constexpr std::size_t page = 4096;
    // The spare page leaves room to move the start up by as much as 4095 bytes and still have size
    // bytes after it.
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + page);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.get());
    // A block at page offset 100 skips 3996 bytes; one already aligned gives 4096, which the outer
    // modulo turns into 0.
    bytes_ = {storage_.get() + ((page - at % page) % page), size};
}

std::size_t file_source::read(std::uint8_t* data, std::size_t size)
{
    const std::ptrdiff_t got = file_.read(data, size);
    if (got < 0) {
        // The caller sees 0, just as at the end of the file, so only failed() tells the two apart.
        failed_ = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

void file_sink::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // A buffer filled exactly stays unwritten until more bytes come or flush() or close()
        // drains it.
        if (fill_ == buffer_.size()) {
            drain();
        }
        const std::size_t part = std::min(size, buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, data, part);
        fill_ += part;
        data += part;
        size -= part;
    }
}

std::span<std::uint8_t> file_sink::room(std::size_t size)
{
    if (buffer_.size() - fill_ < size) {
        drain();
    }
    // Even an empty buffer could not hold size bytes, so the caller gets an empty span.
    if (buffer_.size() < size) {
        return {};
    }
    return buffer_.subspan(fill_);
}

bool file_sink::flush()
{
    drain();
    return error_ == 0;
}

bool file_sink::close()
{
    drain();
    // The file is closed even after a failed write, whose error number is then kept over the
    // close's.
    if (!file_.close() && error_ == 0) {
        error_ = file_.error();
    }
    return error_ == 0;
}

void file_sink::drain()
{
    if (error_ == 0 && fill_ > 0 && !file_.write(buffer_.data(), fill_)) {
        error_ = file_.error();
    }
    // Emptied after a failure too: the bytes are dropped, but the loop in write() still finds room
    // and ends.
    fill_ = 0;
}

spool::spool(std::span<std::uint8_t> scratch) : scratch_(scratch)
{
    memory_.reserve(memory_limit);
}

// Past the limit the memory becomes the file's write buffer: the kept
// bytes go out first, then each full buffer at once, never a write a line.
void spool::write(const std::uint8_t* data, std::size_t size)
{
    if (error() != 0) {
        return;
    }
    if (memory_.size() + size <= memory_limit) {
        memory_.append(reinterpret_cast<const char*>(data), size);
        return;
    }
    if (!overflow_.is_open()) {
        overflow_ = temporary_file();
        if (!overflow_.is_open()) {
            // EIO stands in when no error number was left, so that error() cannot read as success.
            error_ = overflow_.error() != 0 ? overflow_.error() : EIO;
            return;
        }
    }
    // With 1048570 bytes kept, 10 more would pass the limit of 1048576: the kept bytes go out
    // first, to hold the order, then the 10 directly.
    if (!spill() || !overflow_.write(data, size)) {
        error_ = error_ != 0 ? error_ : overflow_.error();
    }
}

bool spool::spill()
{
    if (!memory_.empty() && !overflow_.write(reinterpret_cast<const std::uint8_t*>(memory_.data()), memory_.size())) {
        error_ = overflow_.error();
        return false;
    }
    memory_.clear();
    return true;
}

// True vouches for the spool's side alone; out keeps its own write errors.
bool spool::copy_to(byte_sink& out)
{
    if (error() != 0) {
        return false;
    }
    if (!overflow_.is_open()) {
        out.write(reinterpret_cast<const std::uint8_t*>(memory_.data()), memory_.size());
        return true;
    }
    // The tail still in memory must reach the file before the rewind, while the file's position is
    // at its end.
    if (!spill() || !overflow_.rewind()) {
        error_ = error_ != 0 ? error_ : overflow_.error();
        return false;
    }
    for (;;) {
        const std::ptrdiff_t got = overflow_.read(scratch_.data(), scratch_.size());
        if (got < 0) {
            error_ = overflow_.error();
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.write(scratch_.data(), static_cast<std::size_t>(got));
    }
}

} // namespace romblk::host
