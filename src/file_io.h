// SPDX-License-Identifier: MIT
// The portable buffering over the host's files: page-aligned buffers, a
// file as a byte source or sink, a store that overflows into a temporary
// file, and standard error as a sink.
#pragma once

#include "byte_io.h"
#include "host.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace romblk::host {

// Reads of 128 KiB, as cat makes: they stay in the processor's cache. Both
// programs read their input so.
inline constexpr std::size_t read_size = std::size_t{1} << 17;

// A buffer got before any file is written, so that a failed allocation
// leaves every file as it was; on a page boundary, where the kernel copies
// a read or a write fastest. Left uninitialised, so that a small run
// touches only the pages it fills.
class byte_buffer {
public:
    explicit byte_buffer(std::size_t size);
    [[nodiscard]] std::span<std::uint8_t> bytes() const { return bytes_; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::span<std::uint8_t> bytes_;
};

// An open file read as a byte source; remembers a read error for the
// program to report once the bytes read before it have been used.
class file_source final : public byte_source {
public:
    explicit file_source(file& from) : file_(from) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    [[nodiscard]] bool failed() const override { return failed_; }

private:
    file& file_;
    bool failed_ = false;
};

// A file written through a large buffer of the caller's: writes of 1 MiB
// cost the kernel clearly less than 64 KiB ones.
class file_sink final : public byte_sink {
public:
    file_sink(file& to, std::span<std::uint8_t> buffer) : file_(to), buffer_(buffer) {}
    void write(const std::uint8_t* data, std::size_t size) override;
    std::span<std::uint8_t> room(std::size_t size) override;
    void done(std::size_t used) override { fill_ += used; }
    // Writes what is buffered; false if any write failed.
    bool flush();
    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close();
    // The error number of the first failed write or of the close, or 0.
    [[nodiscard]] int error() const { return error_; }

private:
    // Writes the buffer out; after a failure nothing more is tried.
    void drain();

    file& file_;
    std::span<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
    int error_ = 0;
};

// Output kept until it can be written in its place: in memory up to a
// limit, past that in a temporary file written a full memory at a time,
// so that memory stays fixed and the file costs what its bytes cost. The
// memory is had at once, and scratch, a buffer of the caller's free by
// then, reads the file back.
class spool final : public byte_store {
public:
    explicit spool(std::span<std::uint8_t> scratch);
    void write(const std::uint8_t* data, std::size_t size) override;
    bool copy_to(byte_sink& out) override;
    // The first failure, the file's own included.
    [[nodiscard]] int error() const override { return error_ != 0 ? error_ : overflow_.error(); }

    static constexpr std::size_t memory_limit = std::size_t{1} << 20;

private:
    // Writes the memory out to the file and empties it; false on a failure.
    bool spill();

    std::string memory_;
    file overflow_;
    std::span<std::uint8_t> scratch_;
    int error_ = 0;
};

// Standard error as a byte sink, each write a message of its own.
class message_sink final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        write_message({reinterpret_cast<const char*>(data), size});
    }
};

} // namespace romblk::host
