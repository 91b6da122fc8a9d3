// SPDX-License-Identifier: MIT
// The input pass's fast paths: runs of whole, sound data record lines
// decoded in bulk. Used by hex_input, which picks one per pass, and by the
// tests, the fuzzer and the benchmark, which run each one this host can.
#pragma once

#include "block_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace romblk {

// How the input pass takes runs of clean records: none leaves every line to
// the plain rules; table decodes two digits a lookup; sse2 decodes the data
// 16 bytes a step; avx2 takes a short record whole in one step.
enum class fast_path { none, table, sse2, avx2 };

// Whether this build and this processor can run path.
bool can_run(fast_path path);
// The paths this build and this processor can run, fastest first, none last.
std::vector<fast_path> runnable_fast_paths();
// The fastest path this build and this processor can run: the first of
// runnable_fast_paths.
fast_path best_fast_path();
// The path's name, for test output.
const char* name_of(fast_path path);

struct fast_run {
    // Where the first line not taken begins.
    const std::uint8_t* next;
    // How many record lines were taken.
    std::uint64_t records;
};

// The one call into the fast paths. From p, the start of a line, takes the
// lines that stand whole in [p, end) as a colon, digits only, a type 00
// record whose bytes add up to 0, and a LF or CR LF end, and places each
// one's data with put_bytes; stops at the first other line. Every line it
// takes is one that the plain rules read the same way and that draws no
// warning. path must be one that can_run accepts.
fast_run take_clean_records(fast_path path, const std::uint8_t* p, const std::uint8_t* end, block_writer& writer);

} // namespace romblk
