// SPDX-License-Identifier: MIT
// Where the conversion's bytes come from and go to: files in the program,
// memory in the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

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

protected:
    byte_sink() = default;
    byte_sink(const byte_sink&) = default;
    byte_sink& operator=(const byte_sink&) = default;
    ~byte_sink() = default;
};

} // namespace romblk
