// SPDX-License-Identifier: MIT
#include "hex_writer.h"

#include "format.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace romblk::dump {

namespace {

constexpr std::size_t record_most = 16;

// The colon, count, address, type, 16 data bytes and checksum, CR LF.
constexpr std::size_t longest_line = 1 + 2 * (4 + record_most + 1) + 2;

char* put_hex_byte(char* at, unsigned byte)
{
    std::char_traits<char>::copy(at, fixed_line::hex_pairs.data() + 2 * byte, 2);
    return at + 2;
}

// The digits of a record's data; the sum of its bytes. A whole record's
// 16 bytes go at once where the processor has SSE2.
unsigned put_data_digits(char* at, const std::uint8_t* data, std::size_t size)
{
#if defined(__SSE2__)
    if (size == record_most) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i low_nibble = _mm_set1_epi8(0x0F);
        const auto digits = [](__m128i nibbles) {
            const __m128i letters =
                _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
            return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
        };
        const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble));
        const __m128i low = digits(_mm_and_si128(bytes, low_nibble));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(high, low));
        const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#endif
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        at = put_hex_byte(at, data[i]);
        sum += data[i];
    }
    return sum;
}

void put_end_of_file(line_batch& out)
{
    out.text(":00000001FF\r\n");
}

// One type 00 record line, made in place.
void put_record(line_batch& out, std::uint16_t address, const std::uint8_t* data, std::size_t size)
{
    static_assert(longest_line <= longest_fixed_line);
    char* const line = out.room().data();
    char* at = line;
    *at++ = ':';
    unsigned sum = static_cast<unsigned>(size) + (address >> 8U) + (address & 0xFFU);
    at = put_hex_byte(at, static_cast<unsigned>(size));
    at = put_hex_byte(at, address >> 8U);
    at = put_hex_byte(at, address & 0xFFU);
    at = put_hex_byte(at, 0);
    sum += put_data_digits(at, data, size);
    at += 2 * size;
    at = put_hex_byte(at, (0x100U - (sum & 0xFFU)) & 0xFFU);
    *at++ = '\r';
    *at++ = '\n';
    out.took(static_cast<std::size_t>(at - line));
}

} // namespace

void hex_output::block(std::uint16_t address, std::span<const std::uint8_t> data)
{
    if (range_bytes_ == 0 || address != next_address_) {
        // A new range: nothing before it can be the filler.
        write_waiting_before(UINT64_MAX);
        range_bytes_ = 0;
        ff_tail_ = 0;
    }
    const auto last_other =
        std::find_if(data.rbegin(), data.rend(), [](std::uint8_t byte) { return byte != filler_byte; });
    const auto ff_run = static_cast<std::uint64_t>(last_other - data.rbegin());
    const std::uint64_t start = range_bytes_;
    ff_tail_ = ff_run == data.size() ? ff_tail_ + ff_run : ff_run;
    range_bytes_ += data.size();
    next_address_ = static_cast<std::uint16_t>(address + data.size());
    // Only a record that reaches into the last filler_size bytes of 0xFF
    // can still hold the filler: it waits, and every record before it goes
    // out as it is made.
    const std::uint64_t may_be_filler = range_bytes_ - std::min<std::uint64_t>(ff_tail_, filler_size);
    write_waiting_before(may_be_filler);
    for (std::size_t done = 0; done < data.size();) {
        const auto at = static_cast<std::uint16_t>(address + done);
        const std::size_t to_wrap = address_space - at;
        const std::size_t size = std::min({record_most, data.size() - done, to_wrap});
        if (waiting_.empty() && start + done + size <= may_be_filler) {
            put_record(out_, at, data.data() + done, size);
        } else {
            waiting_record record{at, start + done, static_cast<std::uint8_t>(size), {}};
            std::copy_n(data.data() + done, size, record.bytes.begin());
            waiting_.push_back(record);
        }
        done += size;
    }
}

// Writes the waiting records that end at or before position.
void hex_output::write_waiting_before(std::uint64_t position)
{
    while (!waiting_.empty() && waiting_.front().position + waiting_.front().size <= position) {
        const waiting_record& record = waiting_.front();
        put_record(out_, record.address, record.bytes.data(), record.size);
        waiting_.pop_front();
    }
}

void hex_output::finish(bool ends_in_filler)
{
    // The load map's filler is the last filler_size bytes loaded, contiguous
    // and all 0xFF: the waiting records hold it, and what comes before it
    // in a record of both is written alone.
    if (ends_in_filler) {
        const std::uint64_t filler_from = range_bytes_ - filler_size;
        write_waiting_before(filler_from);
        if (!waiting_.empty() && waiting_.front().position < filler_from) {
            const waiting_record& record = waiting_.front();
            put_record(out_, record.address, record.bytes.data(),
                       static_cast<std::size_t>(filler_from - record.position));
        }
        waiting_.clear();
    }
    write_waiting_before(UINT64_MAX);
    put_end_of_file(out_);
    out_.flush();
}

void write_memory_hex(byte_sink& sink, const loaded_memory& memory, bool leave_out_filler)
{
    line_batch out(sink);
    const auto wanted = [&](std::size_t address) {
        return memory.loads[address] != 0 && !(leave_out_filler && address >= filler_start && address < filler_end);
    };
    constexpr std::size_t row = 16;
    for (std::size_t start = 0; start < address_space; start += row) {
        for (std::size_t at = start; at < start + row;) {
            if (!wanted(at)) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < start + row && wanted(end)) {
                ++end;
            }
            put_record(out, static_cast<std::uint16_t>(at), memory.bytes.data() + at, end - at);
            at = end;
        }
    }
    put_end_of_file(out);
    out.flush();
}

} // namespace romblk::dump
