#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace romblk {

// Destination for bytes: the image file, or memory in tests and the fuzzer.
class byte_sink {
public:
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;

protected:
    byte_sink() = default;
    byte_sink(const byte_sink&) = default;
    byte_sink& operator=(const byte_sink&) = default;
    ~byte_sink() = default;
};

inline constexpr std::uint8_t name_record_marker = 0x55;
inline constexpr std::uint8_t data_block_marker = 0x3C;
inline constexpr std::uint8_t end_record_marker = 0x78;
inline constexpr std::size_t max_block_size = 256;
inline constexpr std::size_t room_slack = 32;

// Gathers runs of bytes into blocks of at most 256 contiguous bytes and
// writes the block image: name record, data blocks, end record.
class block_writer {
public:
    explicit block_writer(byte_sink& out) : out_(out) {}

    // Writes the name record: 0x55 and the image name "M1L2RM".
    void write_header();
    // Appends count (0 to 256) bytes for the addresses from address on.
    void put_bytes(std::uint16_t address, const std::uint8_t* data, std::size_t count)
    {
        // Most runs continue the block and leave it short of full.
        if (address == next_address && block_fill + count < max_block_size) {
            copy_run(block_buffer.data() + block_fill, data, count);
            block_fill = static_cast<std::uint16_t>(block_fill + count);
            next_address = static_cast<std::uint16_t>(next_address + count);
            return;
        }
        put_bytes_across(address, data, count);
    }
    // Where a run of count bytes for address may be written straight into the
    // block being gathered, which it continues and leaves short of full; null
    // when it must go through put_bytes. Up to room_slack bytes past the run
    // may be written there too; commit_room then counts the run as put.
    std::uint8_t* continuing_room(std::uint16_t address, std::size_t count)
    {
        return address == next_address && block_fill + count < max_block_size ? block_buffer.data() + block_fill
                                                                              : nullptr;
    }
    void commit_room(std::size_t count)
    {
        block_fill = static_cast<std::uint16_t>(block_fill + count);
        next_address = static_cast<std::uint16_t>(next_address + count);
    }
    // Writes out the block being gathered, if there is one.
    void flush_block();
    // Writes the end record with the entry address 0x0000.
    void write_end_record();

private:
    // Copies a short run in 16-byte moves; a plain memcpy of a bounded size
    // becomes a slow-starting string move on some compilers.
    static void copy_run(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
    {
        constexpr std::size_t step = 16;
        for (; count >= step; count -= step, to += step, from += step) {
            std::memcpy(to, from, step);
        }
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    }

    void put_bytes_across(std::uint16_t address, const std::uint8_t* data, std::size_t count);

    byte_sink& out_;
    std::array<std::uint8_t, max_block_size + room_slack> block_buffer{};
    std::uint16_t block_fill = 0;
    // Follows the last byte in block_buffer, modulo 0x10000.
    std::uint16_t next_address = 0;
};

} // namespace romblk
