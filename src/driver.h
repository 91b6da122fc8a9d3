#pragma once

#include "block_image.h"

#include <cstddef>
#include <cstdint>

namespace romblk {

// Where the HEX file's raw bytes come from: the open file, or memory.
class byte_source {
public:
    // Reads up to size bytes; 0 once the input has ended or failed.
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
    // Whether a read error ended the input.
    [[nodiscard]] virtual bool failed() const = 0;

protected:
    byte_source() = default;
    byte_source(const byte_source&) = default;
    byte_source& operator=(const byte_source&) = default;
    ~byte_source() = default;
};

// The conversion in its fixed order: name record, input pass, ROM filler,
// last block, end record.
void convert(byte_source& hex, byte_sink& image, byte_sink& warnings);

// The whole program: command line, files, conversion, messages; gives the exit status.
int run(int argc, const char* const* argv);

} // namespace romblk
