// SPDX-License-Identifier: MIT
// The argument, opening the input and the image, and every message about them.
#include "driver.h"

#include "convert.h"
#include "file_io.h"
#include "format.h"
#include "input_words.h"
#include "messages.h"

#include <new>
#include <optional>

namespace romblk {

namespace {

constexpr std::size_t output_buffer_size = std::size_t{1} << 20;

// The conversion once both files are open and the buffers got.
int convert_files(host::file& input, const host::argument& input_name, host::file& output,
                  std::span<std::uint8_t> read_buffer, std::span<std::uint8_t> write_buffer)
{
    host::file_source hex(input);
    host::file_sink image(output, write_buffer);
    host::message_sink warnings;
    int status = status_done;
    const conversion done = convert(hex, image, warnings, read_buffer);
    if (done.end == input_end::read_error) {
        host::write_message(read_error(input_name.shown));
        status = status_failed;
    }
    say_what_the_input_was(done, input_name.shown, warnings);
    if (!image.close()) {
        host::write_message(write_error);
        status = status_failed;
    }
    return status;
}

enum class stream_image { none, standard_output, standard_error };

// Whether the image is a file the run writes messages into. It is asked
// before the image is opened, since on Windows a writer's share mode would
// refuse the file that cmd holds open for a redirection.
stream_image image_as_a_stream(const std::optional<host::file_identity>& image)
{
    const auto is = [&image](int descriptor) {
        const auto stream = host::identity_of_standard(descriptor);
        return image && stream && image->same_as(*stream);
    };
    return is(host::standard_error_descriptor)    ? stream_image::standard_error
           : is(host::standard_output_descriptor) ? stream_image::standard_output
                                                  : stream_image::none;
}

} // namespace

int run(std::span<const host::argument> args)
{
    if (args.size() != 1) {
        host::write_message(usage_text);
        return status_failed;
    }
    const host::argument& input_name = args.front();
    host::file input = host::open_for_reading(input_name.path);
    if (!input.is_open()) {
        host::write_message(cannot_read(input_name.shown));
        return status_failed;
    }
    // Creating the image would truncate its own input.
    // One look at the image serves both checks before it is opened.
    const auto image = host::identity_of(image_file_name);
    const auto input_identity = input.identity();
    if (image && input_identity && input_identity->same_as(*image)) {
        host::write_message(same_file(input_name.shown));
        return status_failed;
    }
    // Every buffer before the image is touched: a failed allocation leaves it as it was.
    std::optional<host::byte_buffer> read_buffer;
    std::optional<host::byte_buffer> write_buffer;
    try {
        read_buffer.emplace(host::read_size);
        write_buffer.emplace(output_buffer_size);
    } catch (const std::bad_alloc&) {
        host::write_message(out_of_memory);
        return status_failed;
    }
    // As standard error the message would land in the image, as 2>>
    // appends it to the previous one: then the status alone says it.
    switch (image_as_a_stream(image)) {
    case stream_image::standard_error:
        return status_failed;
    case stream_image::standard_output:
        host::write_message(same_stream_output);
        return status_failed;
    case stream_image::none:
        break;
    }
    host::file output = host::open_for_writing(image_file_name);
    if (!output.is_open()) {
        host::write_message(cannot_write);
        return status_failed;
    }
    if (!output.lock_and_empty(waiting_for_lock)) {
        host::write_message(cannot_write);
        return status_failed;
    }
    return convert_files(input, input_name, output, read_buffer->bytes(), write_buffer->bytes());
}

} // namespace romblk
