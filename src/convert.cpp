// SPDX-License-Identifier: MIT
#include "convert.h"

#include "block_image.h"
#include "format.h"
#include "text_source.h"

#include <array>

namespace romblk {

// A failing read after a 0x1A is never met, and after a failing read the
// piece of line being read is never examined.
input_end read_all_input(byte_source& hex, hex_pass& pass, std::span<std::uint8_t> chunk)
{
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

std::vector<address_run> runs_of(const filler_cover& cover)
{
    std::vector<address_run> runs;
    for (std::size_t i = 0; i < cover.size(); ++i) {
        if (!cover.test(i)) {
            continue;
        }
        const auto address = static_cast<std::uint16_t>(filler_start + i);
        if (!runs.empty() && runs.back().last + 1 == address) {
            runs.back().last = address;
        } else {
            runs.push_back({address, address});
        }
    }
    return runs;
}

conversion convert(byte_source& hex, byte_sink& image, byte_sink& warnings, std::span<std::uint8_t> chunk)
{
    block_writer writer(image);
    writer.write_header();

    text_source text(hex);
    hex_pass pass(writer, warnings);
    conversion done;
    done.end = read_all_input(text, pass, chunk);
    done.records = pass.records();
    done.signs = pass.signs();
    done.nul_offset = text.is_utf16()     ? text.first_nul_unit()
                      : done.signs.nul_at ? std::optional(text.file_offset_of(*done.signs.nul_at))
                                          : std::nullopt;
    done.under_filler = writer.filler_addresses_held();

    // The filler goes through the same gathering, so a block of input data
    // that ends at 0x3000 is continued by it.
    std::array<std::uint8_t, max_block_size> filler;
    filler.fill(filler_byte);
    for (unsigned i = 0; i < filler_blocks; ++i) {
        writer.put_bytes(static_cast<std::uint16_t>(filler_start + max_block_size * i), filler.data(), filler.size());
    }
    writer.flush_block();
    writer.write_end_record();
    return done;
}

} // namespace romblk
