// SPDX-License-Identifier: MIT
// Where the conversion's bytes come from and go to: files in the program,
// memory in the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace romblk {

// Where the HEX file's raw bytes come from.
class byte_source {
public:
    // Reads up to size bytes; 0 when the input has ended or a read failed,
    // after which it is not called again.
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
    // Whether a read error ended the input.
    [[nodiscard]] virtual bool failed() const = 0;

protected:
    byte_source() = default;
    byte_source(const byte_source&) = default;
    byte_source& operator=(const byte_source&) = default;
    ~byte_source() = default;
};

// Where bytes go: the image file, standard error, or memory.
class byte_sink {
public:
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
    // Room for at least size bytes in the sink's own buffer, to be written
    // in place and counted by done(); empty where the sink has none, and
    // then write() it is. No other call comes between the two.
    virtual std::span<std::uint8_t> room(std::size_t size)
    {
        static_cast<void>(size);
        return {};
    }
    virtual void done(std::size_t used) { static_cast<void>(used); }

protected:
    byte_sink() = default;
    byte_sink(const byte_sink&) = default;
    byte_sink& operator=(const byte_sink&) = default;
    ~byte_sink() = default;
};

// Bytes kept until they can be written in their place, as a report's
// sections wait for its summary.
class byte_store : public byte_sink {
public:
    // Writes everything kept to out; false if keeping or reading it back
    // failed, with why in error().
    virtual bool copy_to(byte_sink& out) = 0;
    // Whether it still keeps what is written: a store of bounded memory
    // stops once full, and what writes to it may stop too.
    [[nodiscard]] virtual bool taking() const { return true; }
    // The error number of the first failure, or 0.
    [[nodiscard]] virtual int error() const = 0;

protected:
    byte_store() = default;
    byte_store(const byte_store&) = default;
    byte_store& operator=(const byte_store&) = default;
    ~byte_store() = default;
};

} // namespace romblk
