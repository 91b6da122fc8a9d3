// SPDX-License-Identifier: MIT
// The run in its fixed order, the ROM filler, and every message about the
// command line and the two files.
#include "driver.h"

#include "block_image.h"
#include "hex_input.h"
#include "messages.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace romblk {

namespace {

constexpr const char* output_name = "m1l2rom.3bn";
constexpr std::uint8_t filler_byte = 0xFF;
constexpr std::uint16_t filler_start = 0x3000;
constexpr unsigned filler_blocks = 8;
constexpr std::size_t read_size = std::size_t{1} << 17;
constexpr std::size_t output_buffer_size = std::size_t{1} << 20;

// Writes a message that names nothing.
void say(const char* text)
{
    host::write_message(text);
}

// Writes a message with name in place of its %s.
void say(const char* format, const std::string& name)
{
    const int size = std::snprintf(nullptr, 0, format, name.c_str());
    if (size <= 0) {
        return;
    }
    std::string line(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, name.c_str());
    line.pop_back();
    host::write_message(line);
}

// Warnings of the input pass, each written at once.
class stderr_sink final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override
    {
        host::write_message({reinterpret_cast<const char*>(data), size});
    }
};

// The open HEX file; remembers a read error for the driver to report once
// the lines read before it have been examined.
class file_source final : public byte_source {
public:
    explicit file_source(host::file& file) : file_(file) {}

    std::size_t read(std::uint8_t* data, std::size_t size) override
    {
        const std::ptrdiff_t got = file_.read(data, size);
        if (got < 0) {
            failed_ = true;
            return 0;
        }
        return static_cast<std::size_t>(got);
    }

    [[nodiscard]] bool failed() const override { return failed_; }

private:
    host::file& file_;
    bool failed_ = false;
};

// The image file, written through one large buffer of its own: 1 MiB, as
// writes of that size cost the kernel clearly less than 64 KiB ones. It is
// on the heap, out of the way of a 1 MiB stack, and left uninitialised, so
// that a small image touches only the pages it fills.
class file_sink final : public byte_sink {
public:
    explicit file_sink(host::file& file)
        : file_(file), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(output_buffer_size))
    {
    }

    void write(const std::uint8_t* data, std::size_t size) override
    {
        while (size > 0) {
            if (fill_ == output_buffer_size) {
                drain();
            }
            const std::size_t part = std::min(size, output_buffer_size - fill_);
            std::memcpy(buffer_.get() + fill_, data, part);
            fill_ += part;
            data += part;
            size -= part;
        }
    }

    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close()
    {
        drain();
        const bool closed = file_.close();
        return !failed_ && closed;
    }

private:
    // Writes the buffer out; after a failure nothing more is tried.
    void drain()
    {
        if (!failed_ && fill_ > 0) {
            failed_ = !file_.write(buffer_.get(), fill_);
        }
        fill_ = 0;
    }

    host::file& file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t fill_ = 0;
    bool failed_ = false;
};

// Runs the input pass over the whole input, read by read, until it ends,
// fails or a 0x1A byte ends the text; a failing read after a 0x1A is
// never met, and after a failing read the piece of line being read is
// never examined.
input_end convert_hex_file(byte_source& hex, hex_pass& pass)
{
    std::array<std::uint8_t, read_size> chunk;
    while (const std::size_t got = hex.read(chunk.data(), chunk.size())) {
        if (!pass.feed(chunk.data(), got)) {
            return input_end::complete;
        }
    }
    if (hex.failed()) {
        return input_end::read_error;
    }
    pass.finish();
    return input_end::complete;
}

// Opens the input; a directory counts as a file that cannot be read, since
// POSIX lets one be opened.
host::file open_input(const std::filesystem::path& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return {};
    }
    return host::open_for_reading(path);
}

} // namespace

input_end convert(byte_source& hex, byte_sink& image, byte_sink& warnings)
{
    block_writer writer(image);
    writer.write_header();

    hex_pass pass(writer, warnings);
    const input_end end = convert_hex_file(hex, pass);

    // The filler goes through the same gathering, so a block of input data
    // that ends at 0x3000 is continued by it.
    std::array<std::uint8_t, max_block_size> filler;
    filler.fill(filler_byte);
    for (unsigned i = 0; i < filler_blocks; ++i) {
        writer.put_bytes(static_cast<std::uint16_t>(filler_start + max_block_size * i), filler.data(), filler.size());
    }
    writer.flush_block();
    writer.write_end_record();
    return end;
}

int run(std::span<const host::argument> args)
{
    if (args.size() != 1) {
        say(usage_text);
        return status_failed;
    }
    const host::argument& input_name = args.front();
    host::file input = open_input(input_name.path);
    if (!input.is_open()) {
        say(cannot_read, input_name.shown);
        return status_failed;
    }
    // Creating the image would truncate its own input.
    std::error_code ignored;
    if (std::filesystem::equivalent(input_name.path, output_name, ignored)) {
        say(same_file, input_name.shown);
        return status_failed;
    }
    host::file output = host::create_for_writing(output_name);
    if (!output.is_open()) {
        say(cannot_write);
        return status_failed;
    }

    file_source hex(input);
    file_sink image(output);
    stderr_sink warnings;
    int status = status_done;
    if (convert(hex, image, warnings) == input_end::read_error) {
        say(read_error, input_name.shown);
        status = status_failed;
    }
    if (!image.close()) {
        say(write_error);
        status = status_failed;
    }
    return status;
}

} // namespace romblk
