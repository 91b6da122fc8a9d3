// SPDX-License-Identifier: MIT
#pragma once

// A model of the reading rules written from them alone, line by line with
// no fast path, so that the fuzzer can check expected values.

#include "image_format.h"

#include <string>
#include <vector>

namespace romblk_test {

// One run of bytes that a record hands to the block writer.
struct placed_run {
    std::uint16_t address = 0;
    bytes data;
};

struct reference_result {
    std::vector<placed_run> runs;
    std::string warnings;
};

// What the conversion's pass must make of input read whole, as the text
// its byte-order mark says it is.
reference_result reference_pass(const bytes& input);

} // namespace romblk_test
