// SPDX-License-Identifier: MIT
// The portable buffering: a file sink lends room of its buffer as it
// promises, and every byte written there or through write() reaches the
// file in order.
#include "file_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string read_back(romblk::host::file& file)
{
    EXPECT_TRUE(file.rewind());
    std::string text;
    std::vector<std::uint8_t> piece(4096);
    for (std::ptrdiff_t got = file.read(piece.data(), piece.size()); got > 0;
         got = file.read(piece.data(), piece.size())) {
        text.append(reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(got));
    }
    return text;
}

// Room of at least the size asked, in place after what is buffered while
// that much is left, else after the buffered bytes went out; none past the
// buffer's size.
TEST(file_io, a_file_sink_lends_the_room_it_promises)
{
    romblk::host::file file = romblk::host::temporary_file();
    ASSERT_TRUE(file.is_open());
    std::vector<std::uint8_t> buffer(1000);
    romblk::host::file_sink sink(file, buffer);
    std::string want;
    const auto put = [&](char c, std::size_t n) {
        const std::string text(n, c);
        sink.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        want += text;
    };
    const auto fill = [&](std::span<std::uint8_t> room, char c, std::size_t n) {
        std::memset(room.data(), c, n);
        sink.done(n);
        want += std::string(n, c);
    };
    put('a', 900);
    const std::span<std::uint8_t> exact = sink.room(100);
    EXPECT_EQ(exact.data(), buffer.data() + 900) << "the 100 bytes left are room enough";
    EXPECT_EQ(exact.size(), 100U);
    fill(exact, 'b', 60);
    const std::span<std::uint8_t> after = sink.room(41);
    EXPECT_EQ(after.data(), buffer.data()) << "40 bytes left are not room for 41";
    EXPECT_EQ(after.size(), buffer.size());
    fill(after, 'c', 41);
    const std::span<std::uint8_t> whole = sink.room(1000);
    EXPECT_EQ(whole.data(), buffer.data());
    EXPECT_EQ(whole.size(), 1000U);
    fill(whole, 'd', 1000);
    EXPECT_TRUE(sink.room(1001).empty()) << "no room past the buffer";
    put('e', 3);
    ASSERT_TRUE(sink.flush());
    EXPECT_EQ(read_back(file), want);
}

} // namespace
