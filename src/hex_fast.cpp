// SPDX-License-Identifier: MIT
// Runs of clean record lines decoded by table, SSE2 or AVX2, behind
// take_clean_records; anything else is left to the plain rules.
#include "hex_fast.h"

#include <array>
#include <string_view>

#if !defined(ROMBLK_NO_SIMD) && defined(__SSE2__)
#include <emmintrin.h>
#define ROMBLK_HAVE_SSE2 1
#endif
// AVX2 where the compiler can target one function at it and ask the processor.
#if !defined(ROMBLK_NO_SIMD) && defined(__x86_64__)
#include <immintrin.h>
#define ROMBLK_HAVE_AVX2 1
#endif

// A path's loop, with every step inlined into it; compiled for AVX2 alone
// where the processor is asked first.
#define ROMBLK_PATH_LOOP __attribute__((flatten))
#define ROMBLK_AVX2 __attribute__((target("avx2")))
#define ROMBLK_AVX2_PATH_LOOP __attribute__((target("avx2"), flatten))

namespace romblk {

namespace {

constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::string_view hex_digits = "0123456789ABCDEFabcdef";

// The colon, ten digits and a LF: the shortest record line.
constexpr std::ptrdiff_t shortest_line = 12;
#ifdef ROMBLK_HAVE_AVX2
// The most data bytes the AVX2 step takes: head, data and checksum in 64 digits.
constexpr std::size_t avx2_longest = 27;
#endif
// Value of a hexadecimal digit, which c must be.
constexpr unsigned digit_value(char c)
{
    const std::size_t at = hex_digits.find(c);
    return static_cast<unsigned>(at < 16 ? at : at - 6);
}

// The byte spelled by a pair of characters, indexed by first | second << 8,
// with pair_invalid set where either is no digit: one lookup for two digits.
constexpr unsigned pair_invalid = 0x100;
constexpr std::array<std::uint16_t, 0x10000> pair_table = [] {
    std::array<std::uint16_t, 0x10000> table{};
    table.fill(pair_invalid);
    for (const char high : hex_digits) {
        for (const char low : hex_digits) {
            const unsigned index = static_cast<unsigned char>(high) | (unsigned{static_cast<unsigned char>(low)} << 8U);
            table[index] = static_cast<std::uint16_t>((digit_value(high) << 4U) | digit_value(low));
        }
    }
    return table;
}();

// The table entry of the two characters at p.
inline unsigned pair_at(const std::uint8_t* p)
{
    return pair_table[p[0] | (unsigned{p[1]} << 8U)];
}

// Data pairs by table into out, their sum added to sum; false on a non-digit.
inline bool data_by_table(const std::uint8_t* chars, std::size_t pairs, std::uint8_t* out, unsigned& sum)
{
    unsigned flags = 0;
    unsigned total = 0;
    for (std::size_t i = 0; i < pairs; ++i, chars += 2) {
        const unsigned value = pair_at(chars);
        flags |= value;
        total += value & 0xFFU;
        out[i] = static_cast<std::uint8_t>(value);
    }
    sum += total;
    return (flags & pair_invalid) == 0;
}

#ifdef ROMBLK_HAVE_SSE2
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

// Joins the nibbles of eight pairs, high digit first, into eight bytes, one
// in each 16-bit lane.
inline __m128i pair_values(__m128i nibbles)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(nibbles, 8));
}

// Data pairs with SSE2, 16 a step; the last step reads and writes past the
// last pair, its excess masked off. chars must be readable for whole steps.
inline bool data_by_sse2(const std::uint8_t* chars, std::size_t pairs, std::uint8_t* out, unsigned& sum)
{
    std::uint32_t all_valid = ~std::uint32_t{0};
    __m128i sums = _mm_setzero_si128();
    for (std::size_t done = 0; done < pairs; done += 16) {
        unsigned low_valid = 0;
        unsigned high_valid = 0;
        const std::uint8_t* const step = chars + 2 * done;
        const __m128i low = nibbles_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(step)), low_valid);
        const __m128i high = nibbles_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 16)), high_valid);
        std::uint32_t valid = low_valid | (high_valid << 16U);
        __m128i bytes = _mm_packus_epi16(pair_values(low), pair_values(high));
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

// Decodes the record whose digits start at digits and which holds size data
// bytes, the data into out and its address into address, by table or, where
// path and the readable bytes allow, SSE2 for the data.
template <fast_path path>
inline bool decode_by_pairs(const std::uint8_t* digits, std::size_t size, const std::uint8_t* end, std::uint8_t* out,
                            std::uint16_t& address)
{
    const unsigned count = pair_at(digits);
    const unsigned high = pair_at(digits + 2);
    const unsigned low = pair_at(digits + 4);
    const unsigned type = pair_at(digits + 6);
    const unsigned checksum = pair_at(digits + 8 + 2 * size);
    unsigned sum = count + high + low + type + checksum;
    bool digits_ok = ((count | high | low | checksum) & pair_invalid) == 0 && type == 0;
    const std::uint8_t* const data = digits + 8;
#ifdef ROMBLK_HAVE_SSE2
    if (path != fast_path::table && static_cast<std::size_t>(end - data) >= 2 * ((size + 15) & ~std::size_t{15})) {
        digits_ok = data_by_sse2(data, size, out, sum) && digits_ok;
    } else {
        digits_ok = data_by_table(data, size, out, sum) && digits_ok;
    }
#else
    (void)end;
    digits_ok = data_by_table(data, size, out, sum) && digits_ok;
#endif
    address = static_cast<std::uint16_t>((high << 8U) | (low & 0xFFU));
    return digits_ok && (sum & 0xFFU) == 0;
}

#ifdef ROMBLK_HAVE_AVX2
// The values of 32 characters taken as hexadecimal digits, joined in pairs
// into 16-bit lanes; one bit in valid for each character that is a digit.
ROMBLK_AVX2 inline __m256i pairs_of_32(__m256i c, std::uint32_t& valid)
{
    // Signed compares: bytes of 0x80 and above are negative and fail both ranges.
    const __m256i digit = _mm256_andnot_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('9')),
                                              _mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)));
    const __m256i folded = _mm256_or_si256(c, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_andnot_si256(_mm256_cmpgt_epi8(folded, _mm256_set1_epi8('f')),
                                               _mm256_cmpgt_epi8(folded, _mm256_set1_epi8('a' - 1)));
    valid = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(digit, letter)));
    // A letter's value is its low four bits plus 9.
    const __m256i nibbles =
        _mm256_add_epi8(_mm256_and_si256(c, _mm256_set1_epi8(0x0F)), _mm256_and_si256(letter, _mm256_set1_epi8(9)));
    return _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(nibbles, _mm256_set1_epi16(0x00FF)), 4),
                           _mm256_srli_epi16(nibbles, 8));
}

// A short record, head to checksum, decoded in one step of 64 characters;
// the 64 characters after the colon must be readable.
ROMBLK_AVX2 inline bool decode_whole_avx2(const std::uint8_t* digits, std::size_t size, std::uint8_t* out,
                                          std::uint16_t& address)
{
    const std::size_t fields = size + 5;
    std::uint32_t low_valid = 0;
    std::uint32_t high_valid = 0;
    const __m256i low = pairs_of_32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits)), low_valid);
    const __m256i high = pairs_of_32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 32)), high_valid);
    // Only the record's own characters must be digits; two shifts, as all 64
    // characters may be its own and a shift by 64 is undefined.
    const std::uint64_t valid =
        low_valid | (std::uint64_t{high_valid} << 32U) | ((~std::uint64_t{0} << fields) << fields);
    // packus works within 128-bit lanes: put the quarters back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i own = _mm256_and_si256(bytes, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(fields)), lane));
    const __m256i sums = _mm256_sad_epu8(own, _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const auto sum = static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    const auto head = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
    // The data bytes, moved down over the four head bytes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0)));
    address = static_cast<std::uint16_t>((head & 0xFF00U) | ((head >> 16U) & 0xFFU));
    return valid == ~std::uint64_t{0} && (head >> 24U) == 0 && (sum & 0xFFU) == 0;
}
#endif

// Decodes one record on the given path: short records whole with AVX2
// where the 64 characters after the colon can be read, else by pairs. True
// only for a type 00 record whose digits are all digits and whose bytes add
// up to 0; the address comes apart from that verdict, as a struct of the two
// would be packed and unpacked in the loop for every record.
template <fast_path path>
inline bool decode_record(const std::uint8_t* digits, std::size_t size, const std::uint8_t* end, std::uint8_t* out,
                          std::uint16_t& address)
{
#ifdef ROMBLK_HAVE_AVX2
    if constexpr (path == fast_path::avx2) {
        if (size <= avx2_longest && end - digits >= 64) {
            return decode_whole_avx2(digits, size, out, address);
        }
    }
#endif
    return decode_by_pairs<path>(digits, size, end, out, address);
}

// The loop of every path: one loop for the run, so that a record costs no
// call of its own.
template <fast_path path> inline fast_run take_run(const std::uint8_t* p, const std::uint8_t* end, block_writer& writer)
{
    // The vector stores of the last step stay within 256 bytes too.
    std::array<std::uint8_t, 256> data;
    std::uint64_t records = 0;
    while (end - p >= shortest_line && *p == ':') {
        const std::uint8_t* const digits = p + 1;
        // A count that is no pair of digits reads as 0 here; decode refuses it.
        const std::size_t size = pair_at(digits) & 0xFFU;
        // The colon, and two digits each for count, address, type, data and checksum.
        const auto text_size = static_cast<std::ptrdiff_t>(1 + 2 * (size + 5));
        if (end - p <= text_size) {
            break;
        }
        const std::uint8_t* line_end = p + text_size;
        if (*line_end == carriage_return && end - line_end > 1) {
            ++line_end;
        }
        if (*line_end != line_feed) {
            break;
        }
        std::uint16_t address = 0;
        if (!decode_record<path>(digits, size, end, data.data(), address)) {
            break;
        }
        writer.put_bytes(address, data.data(), size);
        ++records;
        p = line_end + 1;
    }
    return {p, records};
}

// The table and SSE2 paths.
template <fast_path path>
ROMBLK_PATH_LOOP fast_run take_run_by_pairs(const std::uint8_t* p, const std::uint8_t* end, block_writer& writer)
{
    return take_run<path>(p, end, writer);
}

#ifdef ROMBLK_HAVE_AVX2
ROMBLK_AVX2_PATH_LOOP fast_run take_run_avx2(const std::uint8_t* p, const std::uint8_t* end, block_writer& writer)
{
    return take_run<fast_path::avx2>(p, end, writer);
}
#endif

fast_run take_none(const std::uint8_t* p, const std::uint8_t*, block_writer&)
{
    return {p, 0};
}

bool always()
{
    return true;
}

#ifdef ROMBLK_HAVE_AVX2
bool processor_has_avx2()
{
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// Every path this build has, fastest first: the one list that names them.
struct path_entry {
    fast_path path;
    const char* name;
    bool (*runnable)();
    fast_run (*take)(const std::uint8_t*, const std::uint8_t*, block_writer&);
};

constexpr path_entry paths[] = {
#ifdef ROMBLK_HAVE_AVX2
    {fast_path::avx2, "avx2", processor_has_avx2, take_run_avx2},
#endif
#ifdef ROMBLK_HAVE_SSE2
    {fast_path::sse2, "sse2", always, take_run_by_pairs<fast_path::sse2>},
#endif
    {fast_path::table, "table", always, take_run_by_pairs<fast_path::table>},
    {fast_path::none, "none", always, take_none},
};

const path_entry* entry_of(fast_path path)
{
    for (const path_entry& entry : paths) {
        if (entry.path == path) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool can_run(fast_path path)
{
    const path_entry* const entry = entry_of(path);
    return entry != nullptr && entry->runnable();
}

std::vector<fast_path> runnable_fast_paths()
{
    std::vector<fast_path> runnable;
    for (const path_entry& entry : paths) {
        if (entry.runnable()) {
            runnable.push_back(entry.path);
        }
    }
    return runnable;
}

fast_path best_fast_path()
{
    for (const path_entry& entry : paths) {
        if (entry.runnable()) {
            return entry.path;
        }
    }
    return fast_path::none;
}

const char* name_of(fast_path path)
{
    const path_entry* const entry = entry_of(path);
    return entry != nullptr ? entry->name : "?";
}

fast_run take_clean_records(fast_path path, const std::uint8_t* p, const std::uint8_t* end, block_writer& writer)
{
    return entry_of(path)->take(p, end, writer);
}

} // namespace romblk
