#include "driver.h"

#include "hex_input.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace romblk {

namespace {

constexpr const char* output_name = "m1l2rom.3bn";
constexpr std::uint8_t filler_byte = 0xFF;
constexpr std::uint16_t filler_start = 0x3000;
constexpr int filler_blocks = 8;
constexpr std::size_t read_size = std::size_t{1} << 17;
constexpr std::size_t output_buffer_size = std::size_t{1} << 20;

constexpr int status_done = 0;
constexpr int status_failed = 1;

constexpr std::string_view usage_text = "usage: romblk lvl2rom.hex\nCreates m1l2rom.3bn.\n";
constexpr std::string_view cannot_read = "romblk: can't open %s for reading.\n";
constexpr std::string_view cannot_write = "romblk: can't open m1l2rom.3bn for writing.\n";
constexpr std::string_view write_error = "romblk: write error on m1l2rom.3bn\n";
constexpr std::string_view read_error = "romblk: read error on %s\n";

// The one host-specific step: on Windows, standard error is put in binary
// mode so that messages end in LF alone, byte for byte as on other systems.
void make_stderr_raw()
{
#ifdef _WIN32
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// Writes one message line to standard error, with name in place of %s.
void say(std::string_view message, std::string_view name = {})
{
    std::string line(message);
    if (const auto at = line.find("%s"); at != std::string::npos) {
        line.replace(at, 2, name);
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Warnings of the input pass, each written at once.
class stderr_sink final : public byte_sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override { std::fwrite(data, 1, size, stderr); }
};

// The open HEX file; reports a read error the moment it is met.
class file_source final : public byte_source {
public:
    file_source(std::FILE* file, std::string_view name) : file_(file), name_(name) {}

    std::size_t read(std::uint8_t* data, std::size_t size) override
    {
        if (failed_) {
            return 0;
        }
        const std::size_t got = std::fread(data, 1, size, file_);
        if (got < size && std::ferror(file_) != 0) {
            failed_ = true;
            say(read_error, name_);
        }
        return got;
    }

    [[nodiscard]] bool failed() const override { return failed_; }

private:
    std::FILE* file_;
    std::string_view name_;
    bool failed_ = false;
};

// The image file, written through one large buffer of its own: 1 MiB, as
// writes of that size cost the kernel clearly less than 64 KiB ones. It is
// on the heap, out of the way of a 1 MiB stack, and left uninitialised, so
// that a small image touches only the pages it fills.
class file_sink final : public byte_sink {
public:
    explicit file_sink(std::FILE* file)
        : file_(file), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(output_buffer_size))
    {
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    file_sink(const file_sink&) = delete;
    file_sink& operator=(const file_sink&) = delete;
    ~file_sink() = default;

    void write(const std::uint8_t* data, std::size_t size) override
    {
        if (size > output_buffer_size - fill_) {
            drain();
            if (size > output_buffer_size) {
                std::fwrite(data, 1, size, file_);
                return;
            }
        }
        std::memcpy(buffer_.get() + fill_, data, size);
        fill_ += size;
    }

    // Writes what is buffered and closes the file; false if any write or the close failed.
    bool close()
    {
        drain();
        const bool written = std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        return written && closed;
    }

private:
    void drain()
    {
        std::fwrite(buffer_.get(), 1, fill_, file_);
        fill_ = 0;
    }

    std::FILE* file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t fill_ = 0;
};

// Opens the input as raw bytes; a directory counts as a file that cannot be read.
std::FILE* open_input(const char* name)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::path(name), ignored)) {
        return nullptr;
    }
    return std::fopen(name, "rb");
}

// Runs the input pass over the whole input, block by block, until it ends,
// fails or a 0x1A byte ends the text.
void convert_hex_file(byte_source& hex, hex_pass& pass)
{
    std::array<std::uint8_t, read_size> chunk;
    while (const std::size_t got = hex.read(chunk.data(), chunk.size())) {
        if (!pass.feed(chunk.data(), got)) {
            return;
        }
    }
    if (hex.failed()) {
        pass.abandon();
    } else {
        pass.finish();
    }
}

} // namespace

void convert(byte_source& hex, byte_sink& image, byte_sink& warnings)
{
    block_writer writer(image);
    writer.write_header();

    hex_pass pass(writer, warnings);
    convert_hex_file(hex, pass);

    // The filler goes through the same gathering, so a block of input data
    // that ends at 0x3000 is continued by it.
    std::array<std::uint8_t, max_block_size> filler;
    filler.fill(filler_byte);
    for (int i = 0; i < filler_blocks; ++i) {
        writer.put_bytes(static_cast<std::uint16_t>(filler_start + max_block_size * static_cast<unsigned>(i)),
                         filler.data(), filler.size());
    }
    writer.flush_block();
    writer.write_end_record();
}

int run(int argc, const char* const* argv)
{
    make_stderr_raw();
    if (argc != 2) {
        say(usage_text);
        return status_failed;
    }
    const char* const input_name = argv[1];
    std::FILE* const input = open_input(input_name);
    if (input == nullptr) {
        say(cannot_read, input_name);
        return status_failed;
    }
    std::FILE* const output = std::fopen(output_name, "wb");
    if (output == nullptr) {
        say(cannot_write);
        return status_failed;
    }

    file_source hex(input, input_name);
    file_sink image(output);
    stderr_sink warnings;
    convert(hex, image, warnings);
    std::fclose(input);

    int status = hex.failed() ? status_failed : status_done;
    if (!image.close()) {
        say(write_error);
        status = status_failed;
    }
    return status;
}

} // namespace romblk
