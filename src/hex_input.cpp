#include "hex_input.h"

#include <algorithm>
#include <charconv>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ROMBLK_SSE2 1
#endif
// AVX2 where the compiler can target one function at it and ask the processor.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ROMBLK_AVX2 1
#endif

namespace romblk {

namespace {

constexpr std::uint8_t not_a_digit = 0x80;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_of_text = 0x1A;
constexpr std::string_view white_space = "\t\n\v\f\r ";

constexpr std::string_view checksum_warning = "warning: checksum error on line ";
constexpr std::string_view address_warning = "warning: extended address ignored on line ";

constexpr std::string_view hex_digits = "0123456789ABCDEFabcdef";

// Value of a hexadecimal digit character, or not_a_digit.
constexpr std::uint8_t digit_value(unsigned char c)
{
    const std::size_t at = hex_digits.find(static_cast<char>(c));
    return at == std::string_view::npos ? not_a_digit : static_cast<std::uint8_t>(at < 16 ? at : at - 6);
}

constexpr std::array<std::uint8_t, 256> digit_table = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c) {
        table[c] = digit_value(static_cast<unsigned char>(c));
    }
    return table;
}();

// The byte spelled by a pair of characters, indexed by first | second << 8,
// with pair_invalid set where either is no digit: one lookup for two digits.
constexpr std::uint16_t pair_invalid = 0x100;
constexpr std::array<std::uint16_t, 0x10000> pair_table = [] {
    std::array<std::uint16_t, 0x10000> table{};
    table.fill(pair_invalid);
    for (const char high : hex_digits) {
        for (const char low : hex_digits) {
            const auto first = static_cast<unsigned char>(high);
            const auto second = static_cast<unsigned char>(low);
            table[unsigned{first} | (unsigned{second} << 8U)] =
                static_cast<std::uint16_t>((digit_value(first) << 4U) | digit_value(second));
        }
    }
    return table;
}();

// The pair of characters at p as an index into pair_table.
inline unsigned pair_at(const std::uint8_t* p)
{
    return p[0] | (unsigned{p[1]} << 8U);
}

// Digit value at pos, 0 past the end of the line.
std::uint8_t digit_at(std::string_view line, std::size_t pos)
{
    return pos < line.size() ? hex_nibble(line[pos]) : std::uint8_t{0};
}

// Types 02 to 05 carry segment, linear or start addresses, not data.
constexpr bool is_address_record(std::uint8_t type)
{
    return type >= 0x02 && type <= 0x05;
}

// Types 02 and 04 name a base above the 16-bit space unless their data are 0.
constexpr bool is_extended_base(std::uint8_t type)
{
    return type == 0x02 || type == 0x04;
}

} // namespace

bool host_has_avx2()
{
#ifdef ROMBLK_AVX2
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

std::uint8_t hex_nibble(char c)
{
    return digit_table[static_cast<unsigned char>(c)] & 0x0FU;
}

std::uint8_t hex_byte(std::string_view line, std::size_t pos)
{
    return static_cast<std::uint8_t>((digit_at(line, pos) << 4U) | digit_at(line, pos + 1));
}

std::uint16_t hex_word(std::string_view line, std::size_t pos)
{
    return static_cast<std::uint16_t>((hex_byte(line, pos) << 8U) | hex_byte(line, pos + 2));
}

std::optional<hex_record> decode_line(std::string_view line, record_area record_data)
{
    const std::size_t colon = line.find_first_not_of(white_space);
    if (colon == std::string_view::npos || line[colon] != ':') {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(colon + 1);
    hex_record record;
    record.count = hex_byte(digits, 0);
    record.address = hex_word(digits, 2);
    record.type = hex_byte(digits, 6);
    unsigned sum = record.count + (record.address >> 8U) + (record.address & 0xFFU) + record.type;
    for (std::size_t i = 0; i < record.count; ++i) {
        record_data[i] = hex_byte(digits, 8 + 2 * i);
        sum += record_data[i];
    }
    sum += hex_byte(digits, 8 + 2 * std::size_t{record.count});
    record.checksum_ok = (sum & 0xFFU) == 0;
    return record;
}

bool decode_digit_pairs_scalar(const std::uint8_t* chars, std::size_t pairs, std::uint8_t* out, unsigned& sum)
{
    // Each value carries pair_invalid when its two characters are not both digits.
    unsigned flags = 0;
    unsigned total = 0;
    for (std::size_t i = 0; i < pairs; ++i, chars += 2) {
        const unsigned value = pair_table[pair_at(chars)];
        flags |= value;
        total += value & 0xFFU;
        out[i] = static_cast<std::uint8_t>(value);
    }
    sum += total;
    return (flags & pair_invalid) == 0;
}

namespace {

#ifdef ROMBLK_SSE2
// The values of 16 characters taken as hexadecimal digits, one a byte; one
// bit in valid for each character that is a digit.
inline __m128i nibbles_of(__m128i c, unsigned& valid)
{
    // Signed compares: bytes of 0x80 and above are negative and fail both ranges.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
    valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    // A letter's value is its low four bits plus 9.
    return _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
}

// Joins the nibbles of eight pairs, the high digit first, into eight bytes,
// one in each 16-bit lane.
inline __m128i pair_values(__m128i nibbles)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(nibbles, 8));
}

// Decodes the 32 characters at chars into 16 bytes; one bit in valid for
// each character that is a digit.
inline __m128i decode_32_digits(const std::uint8_t* chars, std::uint32_t& valid)
{
    unsigned low_valid = 0;
    unsigned high_valid = 0;
    const __m128i low = nibbles_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)), low_valid);
    const __m128i high = nibbles_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16)), high_valid);
    valid = low_valid | (high_valid << 16U);
    return _mm_packus_epi16(pair_values(low), pair_values(high));
}

// decode_digit_pairs with SSE2, 16 pairs a step; the last step reads and
// writes past the last pair, its excess masked off.
inline bool decode_pairs_sse2(const std::uint8_t* chars, std::size_t pairs, std::uint8_t* out, unsigned& sum)
{
    std::uint32_t all_valid = ~std::uint32_t{0};
    __m128i sums = _mm_setzero_si128();
    for (std::size_t done = 0; done < pairs; done += 16) {
        std::uint32_t valid = 0;
        __m128i bytes = decode_32_digits(chars + 2 * done, valid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), bytes);
        const std::size_t left = pairs - done;
        if (left < 16) {
            // Only the characters of the pairs left must be digits.
            valid |= ~std::uint32_t{0} << (2 * left);
            const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            bytes = _mm_and_si128(bytes, _mm_cmplt_epi8(lane, _mm_set1_epi8(static_cast<char>(left))));
        }
        all_valid &= valid;
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    return all_valid == ~std::uint32_t{0};
}
#endif

// Picks the fastest form the host and the readable bytes allow.
inline bool decode_pairs_fast(const std::uint8_t* chars, std::size_t pairs, std::size_t readable, std::uint8_t* out,
                              unsigned& sum)
{
#ifdef ROMBLK_SSE2
    if (readable >= 2 * ((pairs + 15) & ~std::size_t{15})) {
        return decode_pairs_sse2(chars, pairs, out, sum);
    }
#else
    (void)readable;
#endif
    return decode_digit_pairs_scalar(chars, pairs, out, sum);
}

} // namespace

bool decode_digit_pairs(const std::uint8_t* chars, std::size_t pairs, std::size_t readable, std::uint8_t* out,
                        unsigned& sum)
{
    return decode_pairs_fast(chars, pairs, readable, out, sum);
}

bool hex_pass::feed(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + size;
    while (p != end && !ended) {
        if (line_fill == 0 && *p == ':') {
            const std::uint8_t* next = p;
#ifdef ROMBLK_AVX2
            if (use_avx2) {
                next = take_short_records_avx2(next, end);
            }
#endif
            next = take_clean_records(next, end);
            if (next != p) {
                p = next;
                continue;
            }
        }
        const std::uint8_t c = *p++;
        if (c == carriage_return) {
            continue;
        }
        if (c == end_of_text) {
            finish();
            break;
        }
        line_buffer[line_fill++] = static_cast<char>(c);
        if (c == '\n' || line_fill == line_piece_max) {
            examine_piece();
        }
    }
    return !ended;
}

void hex_pass::finish()
{
    if (line_fill > 0) {
        examine_piece();
    }
    ended = true;
}

void hex_pass::abandon()
{
    line_fill = 0;
    ended = true;
}

void hex_pass::take_fast_record(std::uint16_t address, std::uint8_t type, std::size_t size, bool checksum_ok)
{
    // Most records are sound data records: placed here, with no record built.
    if (checksum_ok && !is_address_record(type)) {
        writer_.put_bytes(address, record_data.data(), size);
        ++record_number;
    } else {
        take_record({static_cast<std::uint8_t>(size), address, type, checksum_ok}, record_data.data());
    }
}

// Takes the run of records from p on that stand whole in [p, end) as colon,
// digits and a (CR) LF line end, with no byte that the text rules would
// change; gives where the first other line begins. One loop for the run, so
// that its constants stay in registers from record to record.
const std::uint8_t* hex_pass::take_clean_records(const std::uint8_t* p, const std::uint8_t* end)
{
    // A record of no data bytes and its LF.
    constexpr std::ptrdiff_t shortest = 12;
    while (end - p >= shortest && *p == ':') {
        const std::uint8_t* const digits = p + 1;
        const unsigned count = pair_table[pair_at(digits)];
        const std::size_t size = count & 0xFFU;
        // The colon, and two digits each for count, address, type, data and checksum.
        const auto text_size = static_cast<std::ptrdiff_t>(1 + 2 * (size + 5));
        if (end - p <= text_size) {
            break;
        }
        const std::uint8_t* line_end = p + text_size;
        if (*line_end == carriage_return && end - line_end > 1) {
            ++line_end;
        }
        if (*line_end != '\n') {
            break;
        }
        // Head and checksum by table, the data into record_data from its start,
        // so that the copy into the block reads back whole stores.
        const unsigned high = pair_table[pair_at(digits + 2)];
        const unsigned low = pair_table[pair_at(digits + 4)];
        const unsigned type = pair_table[pair_at(digits + 6)];
        const unsigned checksum = pair_table[pair_at(digits + 8 + 2 * size)];
        unsigned sum = count + high + low + type + checksum;
        if (((count | high | low | type | checksum) & pair_invalid) != 0 ||
            !decode_pairs_fast(digits + 8, size, static_cast<std::size_t>(end - digits - 8), record_data.data(), sum)) {
            break;
        }
        take_fast_record(static_cast<std::uint16_t>((high << 8U) | (low & 0xFFU)), static_cast<std::uint8_t>(type),
                         size, (sum & 0xFFU) == 0);
        p = line_end + 1;
    }
    return p;
}

#ifdef ROMBLK_AVX2
namespace {

// The values of 32 characters taken as hexadecimal digits, one a byte; one
// bit in valid for each character that is a digit.
__attribute__((target("avx2"))) inline __m256i nibbles_of_32(__m256i c, std::uint32_t& valid)
{
    // Signed compares: bytes of 0x80 and above are negative and fail both ranges.
    const __m256i digit = _mm256_andnot_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('9')),
                                              _mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)));
    const __m256i folded = _mm256_or_si256(c, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_andnot_si256(_mm256_cmpgt_epi8(folded, _mm256_set1_epi8('f')),
                                               _mm256_cmpgt_epi8(folded, _mm256_set1_epi8('a' - 1)));
    valid = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(digit, letter)));
    // A letter's value is its low four bits plus 9; pairs join in 16-bit lanes.
    const __m256i nibbles =
        _mm256_add_epi8(_mm256_and_si256(c, _mm256_set1_epi8(0x0F)), _mm256_and_si256(letter, _mm256_set1_epi8(9)));
    return _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(nibbles, _mm256_set1_epi16(0x00FF)), 4),
                           _mm256_srli_epi16(nibbles, 8));
}

} // namespace

// The fast path for short records, up to 27 data bytes, with AVX2: the
// whole record, head to checksum, decoded in one step of 64 characters.
__attribute__((target("avx2"))) const std::uint8_t* hex_pass::take_short_records_avx2(const std::uint8_t* p,
                                                                                      const std::uint8_t* end)
{
    constexpr std::size_t longest = 27;
    const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    // The colon, the 64 characters after it and a line end of up to two
    // bytes past the longest record must be there to be read.
    while (end - p > 66 && *p == ':') {
        const std::uint8_t* const digits = p + 1;
        const std::size_t size = pair_table[pair_at(digits)] & 0xFFU;
        if (size > longest) {
            break;
        }
        const std::size_t fields = size + 5;
        const std::uint8_t* line_end = digits + 2 * fields;
        if (*line_end == carriage_return) {
            ++line_end;
        }
        if (*line_end != '\n') {
            break;
        }
        std::uint32_t low_valid = 0;
        std::uint32_t high_valid = 0;
        const __m256i low = nibbles_of_32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits)), low_valid);
        const __m256i high =
            nibbles_of_32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 32)), high_valid);
        // Only the record's own characters must be digits; two shifts, as all
        // 64 characters may be its own and a shift by 64 is undefined.
        const std::uint64_t valid =
            low_valid | (std::uint64_t{high_valid} << 32U) | ((~std::uint64_t{0} << fields) << fields);
        if (valid != ~std::uint64_t{0}) {
            break;
        }
        // packus works within 128-bit lanes: put the quarters back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i own =
            _mm256_and_si256(bytes, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(fields)), lane));
        const __m256i sums = _mm256_sad_epu8(own, _mm256_setzero_si256());
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const auto sum =
            static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
        const auto head = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
        const auto address = static_cast<std::uint16_t>((head & 0xFF00U) | ((head >> 16U) & 0xFFU));
        const auto type = static_cast<std::uint8_t>(head >> 24U);
        // The data bytes, moved down over the four head bytes.
        const __m256i data = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0));
        const bool checksum_ok = (sum & 0xFFU) == 0;
        // A sound data record that continues the block goes straight into it.
        std::uint8_t* const room =
            checksum_ok && !is_address_record(type) ? writer_.continuing_room(address, size) : nullptr;
        if (room != nullptr) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(room), data);
            writer_.commit_room(size);
            ++record_number;
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(record_data.data()), data);
            take_fast_record(address, type, size, checksum_ok);
        }
        p = line_end + 1;
    }
    return p;
}
#endif

void hex_pass::examine_piece()
{
    const std::string_view piece(line_buffer.data(), line_fill);
    line_fill = 0;
    if (const auto record = decode_line(piece, record_area{record_data.data(), record_area::extent})) {
        take_record(*record, record_data.data());
    }
}

void hex_pass::take_record(const hex_record& record, const std::uint8_t* data)
{
    if (!record.checksum_ok) {
        warn(checksum_warning);
    }
    if (!is_address_record(record.type)) {
        writer_.put_bytes(record.address, data, record.count);
    } else if (is_extended_base(record.type) &&
               std::any_of(data, data + record.count, [](std::uint8_t b) { return b != 0; })) {
        warn(address_warning);
    }
    ++record_number;
}

void hex_pass::warn(std::string_view text)
{
    std::array<char, 80> line{};
    const auto head_end = std::copy(text.begin(), text.end(), line.begin());
    char* number_end = std::to_chars(head_end, line.end() - 1, record_number).ptr;
    *number_end++ = '\n';
    warnings_.write(reinterpret_cast<const std::uint8_t*>(line.data()),
                    static_cast<std::size_t>(number_end - line.data()));
}

} // namespace romblk
