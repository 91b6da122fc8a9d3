// SPDX-License-Identifier: MIT
// The checked formatting: lines of any length made whole.
#include "memory_io.h"
#include "text_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// Lines past what fits on the stack are made whole all the same.
TEST(text_format, lines_of_any_length_are_whole)
{
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{254}, std::size_t{255}, std::size_t{256}, std::size_t{4000}}) {
        const std::string name(length, 'n');
        EXPECT_EQ(romblk::formatted("[%s]", name.c_str()), "[" + name + "]");
        romblk_test::memory_sink out;
        romblk::put_formatted(out, "%s|%d", name.c_str(), 7);
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), name + "|7");
    }
}

// The fixed layout gives what printf gives for the same pieces, at the
// widths' edges and past them.
TEST(text_format, a_fixed_line_is_what_printf_makes)
{
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{0xFFFF},
                                      std::uint64_t{99999999}, std::uint64_t{100000000}, UINT64_MAX}) {
        const auto wide = static_cast<unsigned long long>(value);
        const auto low = static_cast<unsigned>(value & 0xFFFFU);
        romblk::fixed_line line;
        line.number(value, 8).text("|").number(value).text("|").hex(low, 4).text("|").hex(value & 0xFF, 2);
        line.text("|").left(value == 1 ? "byte" : "bytes", 7).text("|");
        EXPECT_EQ(std::string(line.view()),
                  romblk::formatted("%8llu|%llu|%04X|%02X|%-7s|", wide, wide, low, static_cast<unsigned>(value & 0xFF),
                                    value == 1 ? "byte" : "bytes"))
            << value;
    }
    // A line past its room is cut, never written past.
    romblk::fixed_line long_line;
    long_line.text(std::string(300, 'x')).number(12345, 10);
    EXPECT_EQ(long_line.view(), std::string(256, 'x'));
}

// A sink with a buffer of its own, as a file's is: room of room_size
// bytes at a time, handed on to bytes when it is full or done.
class buffered_sink final : public romblk::byte_sink {
public:
    explicit buffered_sink(std::size_t room_size) : buffer_(room_size) {}
    void write(const std::uint8_t* data, std::size_t size) override
    {
        hand_on();
        bytes.insert(bytes.end(), data, data + size);
        ++writes;
    }
    std::span<std::uint8_t> room(std::size_t size) override
    {
        if (buffer_.size() - fill_ < size) {
            hand_on();
        }
        if (buffer_.size() < size) {
            return {};
        }
        ++rooms;
        return std::span<std::uint8_t>(buffer_).subspan(fill_);
    }
    void done(std::size_t used) override { fill_ += used; }
    void hand_on()
    {
        bytes.insert(bytes.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(fill_));
        fill_ = 0;
    }

    std::vector<std::uint8_t> bytes;
    std::size_t writes = 0;
    std::size_t rooms = 0;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
};

// A batch of lines hands on every line whole and in order, through the
// sink's own room where it is large enough (a line never split across
// two), else through the batch's buffer; flushed once or after each line.
TEST(text_format, a_line_batch_hands_on_every_line_in_order)
{
    std::string want;
    for (int i = 0; i < 5000; ++i) {
        want += romblk::formatted("%8d|%04X|%s\n", i, static_cast<unsigned>(i),
                                  std::string(static_cast<std::size_t>(i % 97), 'x').c_str());
    }
    const auto make = [](romblk::line_batch& lines, bool flush_each) {
        for (int i = 0; i < 5000; ++i) {
            romblk::fixed_line line(lines.room());
            line.number(static_cast<std::uint64_t>(i), 8).text("|").address(static_cast<std::uint16_t>(i));
            lines.took(line.text("|").text(std::string(static_cast<std::size_t>(i % 97), 'x')).text("\n").size());
            if (flush_each) {
                lines.flush();
            }
        }
        lines.flush();
    };
    struct case_ {
        std::size_t room;
        bool flush_each;
        bool in_place;
    };
    for (const case_ c : {case_{1U << 20U, false, true}, case_{1U << 14U, false, true}, case_{300, true, false},
                          case_{255, false, false}, case_{0, false, false}}) {
        buffered_sink out(c.room);
        {
            romblk::line_batch lines(out);
            make(lines, c.flush_each);
        }
        out.hand_on();
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), want) << c.room;
        EXPECT_EQ(out.rooms > 0, c.in_place) << c.room;
        EXPECT_EQ(out.writes > 0, !c.in_place) << c.room;
    }
    romblk_test::memory_sink plain;
    romblk::line_batch lines(plain);
    make(lines, false);
    lines.text(std::string(40000, 'y'));
    lines.flush();
    EXPECT_EQ(std::string(plain.bytes.begin(), plain.bytes.end()), want + std::string(40000, 'y'));
    // A batch of a single character is handed on too, and a flush of
    // nothing writes nothing.
    romblk_test::memory_sink one;
    romblk::line_batch single(one);
    single.flush();
    single.text("\n");
    single.flush();
    single.flush();
    EXPECT_EQ(std::string(one.bytes.begin(), one.bytes.end()), "\n");
}

} // namespace
