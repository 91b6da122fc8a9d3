// SPDX-License-Identifier: MIT
// Writes seeds for the HEX fuzzer into a folder: the non-digit sweep of the
// tests, in files small enough for the fuzzer, so that it starts from
// inputs that reach every digit mask.
//   sweep_seeds FOLDER

#include "intel_hex.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sweep_seeds FOLDER\n");
        return 2;
    }
    constexpr std::size_t seed_size = 4000;
    const std::string clean = romblk_test::hex_record_line(0x00, 0x4000, {0x11, 0x22, 0x33}, "\n");
    int written = 0;
    for (std::size_t count = 0; count <= 255; count += count < 40 ? 1 : 8) {
        const auto lines = romblk_test::non_digit_sweep(count, 0x1234);
        // Each seed takes lines spread over the record, one in stride.
        const std::size_t per_seed = std::max<std::size_t>(1, seed_size / (lines.front().size() + clean.size()) - 3);
        const std::size_t stride = std::max<std::size_t>(1, lines.size() / (per_seed * 4));
        for (std::size_t start = 0; start < stride * 4 && start < lines.size(); start += stride) {
            std::string text = clean + clean + clean;
            for (std::size_t i = start; i < lines.size() && text.size() + lines[i].size() + clean.size() < seed_size;
                 i += stride) {
                text += lines[i] + clean;
            }
            std::ofstream(std::string(argv[1]) + "/sweep-" + std::to_string(count) + "-" + std::to_string(start),
                          std::ios::binary)
                << text;
            ++written;
        }
    }
    std::printf("sweep_seeds: %d seeds\n", written);
    return 0;
}
