// SPDX-License-Identifier: MIT
// The report's line layouts and headings: each line of the summary, the
// block list, the load map, the chips, the picture, the verdict, the
// problems and a comparison, formatted through the checked helper from a
// literal. Which sections come in which order is report.cpp's.
#pragma once

#include "byte_io.h"
#include "messages.h"
#include "text_format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace romblk::dump {

namespace report_words {

// A null leader_zeros drops the leader phrase altogether, while a pointer to 0 still prints
// "leader of 0 zero bytes". The entry arrives as ready text, so one format serves both an address
// made by entry() and a word such as none.
inline void summary(byte_sink& out, std::string_view file, std::uint64_t size, const std::uint64_t* leader_zeros,
                    std::string_view name, std::uint64_t blocks, std::string_view entry)
{
    const std::string leader =
        leader_zeros != nullptr
            ? formatted(", leader of %llu zero bytes and the sync byte skipped", words::wide(*leader_zeros))
            : std::string();
    // A string_view need not end in a NUL, so each %.*s takes a length and then a pointer. The
    // arguments must keep that pairing and the format's order.
    put_formatted(out, "%.*s: %llu byte%s%s, name %.*s, %llu block%s, entry %.*s\n", words::length(file), file.data(),
                  words::wide(size), words::plural(size), leader.c_str(), words::length(name), name.data(),
                  words::wide(blocks), words::plural(blocks), words::length(entry), entry.data());
}
inline std::string entry(unsigned address)
{
    // The width is a minimum: 0x500 gives 0x0500, and a value past 0xFFFF would print more than
    // four digits.
    return formatted("0x%04X", address);
}
inline constexpr char none[] = "none";

// The headings end on the columns block_line fills: block at 10, offset at 21, count at 43, stored
// at 51 and computed at 61. Moving a column means changing this text, the template and both ways
// of building the line.
inline constexpr char blocks_heading[] = "blocks:\n     block     offset  addresses      count  stored  computed\n";
// A line a block, so made in place without a format to read: as
// "%10llu %10llu  0x%04X-0x%04X  %5zu    0x%02X      0x%02X%s\n".
inline void block_line(line_batch& out, std::uint64_t number, std::uint64_t offset, std::uint16_t first,
                       std::uint16_t last, std::size_t count, unsigned stored, unsigned computed, bool sound)
{
    constexpr std::uint64_t ten_digits = 10'000'000'000U;
    // The template has ten columns each for number and offset and five for count, so this way is
    // only for values that fit: a count of 99999 does, 100000 does not. A larger value takes the
    // line built piece by piece below, where a field may grow and push the rest to the right.
    if (number < ten_digits && offset < ten_digits && count < 100'000) {
        laid_line line(out.room(), "                       0x0000-0x0000           0x00      0x00");
        // The positions are of two kinds. A number is given the column just past its last digit,
        // so it is right-aligned: 10 fills columns 0 to 9. An address or a byte is given the
        // column of its first digit, after the 0x already in the template.
        line.number(10, number);
        line.number(21, offset);
        line.address(25, first);
        line.address(32, last);
        line.number(43, count);
        line.byte(49, static_cast<std::uint8_t>(stored));
        line.byte(59, static_cast<std::uint8_t>(computed));
        sound ? line.append("\n") : line.append("  bad\n");
        // The size is read after the append, so the ending counts too. The text already lies in
        // the batch's room, and took() is what makes it part of the output.
        out.took(line.size());
        return;
    }
    // This must give the same text as the template for the same values, since neighbouring lines
    // of one list can come from either way.
    fixed_line line(out.room());
    line.number(number, 10).text(" ").number(offset, 10).text("  0x").address(first).text("-0x").address(last);
    line.text("  ").number(count, 5).text("    0x").hex(stored, 2).text("      0x").hex(computed, 2);
    sound ? line.text("\n") : line.text("  bad\n");
    out.took(line.size());
}

inline constexpr char load_map_heading[] = "load map:\n";
// A line a range: as "  0x%04X-0x%04X %8llu %-5s %7llu %s%s\n".
inline void range_line(line_batch& out, std::uint16_t first, std::uint16_t last, std::uint64_t bytes,
                       std::uint64_t blocks, bool filler)
{
    // Eight columns for the bytes and seven for the blocks are what the template leaves free;
    // anything wider is built below.
    if (bytes < 100'000'000 && blocks < 10'000'000) {
        laid_line line(out.room(), "  0x0000-0x0000          bytes         blocks");
        line.address(4, first);
        line.address(11, last);
        line.number(24, bytes);
        if (bytes == 1) {
            // The trailing space overwrites the s of "bytes", so the word keeps its five columns
            // and the block count stays in place.
            line.text(25, "byte ");
        }
        line.number(38, blocks);
        if (blocks == 1) {
            // "blocks" stands in columns 39 to 44, so ending the line at 44 cuts off just the s.
            // This has to come before the append, which continues from the line's end.
            line.end_at(44);
        }
        filler ? line.append("  ROM filler\n") : line.append("\n");
        out.took(line.size());
        return;
    }
    fixed_line line(out.room());
    line.text("  0x").address(first).text("-0x").address(last).text(" ").number(bytes, 8).text(" ");
    // Padding to five columns does here what the overwritten space does in the template.
    bytes == 1 ? line.left("byte", 5) : line.left("bytes", 5);
    line.text(" ").number(blocks, 7);
    blocks == 1 ? line.text(" block") : line.text(" blocks");
    filler ? line.text("  ROM filler\n") : line.text("\n");
    out.took(line.size());
}
// Addresses have 16 bits, so a range of 65540 bytes comes back to its start and its last 4 bytes
// land on its first 4.
inline constexpr char wrap_note[] = "      longer than 64 KiB: it wraps past 0xFFFF over its own bytes\n";
// As "      covers 0x%04X-0x%04X of 0x%04X-0x%04X\n".
inline void covers_note(line_batch& out, std::uint16_t first, std::uint16_t last, std::uint16_t earlier_first,
                        std::uint16_t earlier_last)
{
    // No size test is needed here, as a 16-bit address always fits its four hex digits. The
    // newline is part of the template, so the line's length never changes.
    laid_line line(out.room(), "      covers 0x0000-0x0000 of 0x0000-0x0000\n");
    line.address(15, first);
    line.address(22, last);
    line.address(32, earlier_first);
    line.address(39, earlier_last);
    out.took(line.size());
}
// As "      the filler covers 0x%04X-0x%04X of your data (0x%04X-0x%04X)\n".
inline void filler_covers_note(line_batch& out, std::uint16_t first, std::uint16_t last, std::uint16_t earlier_first,
                               std::uint16_t earlier_last)
{
    laid_line line(out.room(), "      the filler covers 0x0000-0x0000 of your data (0x0000-0x0000)\n");
    line.address(26, first);
    line.address(33, last);
    line.address(54, earlier_first);
    line.address(61, earlier_last);
    out.took(line.size());
}

inline constexpr char chips_heading[] = "chips:\n";
// The sum is padded to eight lower-case digits, so 0xAB prints as 000000ab and the sha1 column
// stays aligned. The last column is free text, which the formatting helper takes at any length.
inline void chip_line(byte_sink& out, unsigned first, unsigned last, std::uint32_t crc32, std::string_view sha1,
                      std::string_view what)
{
    put_formatted(out, "  0x%04X-0x%04X  crc32 %08x  sha1 %.*s  %.*s\n", first, last, crc32, words::length(sha1),
                  sha1.data(), words::length(what), what.data());
}
inline constexpr char no_known_chip[] = "no known chip";
// With 6000, 8192 and 0xFF this gives "6000 of 8192 bytes loaded, the rest 0xFF".
inline std::string partly_loaded(std::size_t loaded, std::size_t size, unsigned fill)
{
    return formatted("%zu of %zu bytes loaded, the rest 0x%02X", loaded, size, fill);
}

// These two bring their own leading spaces and no newline, so they belong inside a line that
// something else ends.
inline constexpr char chip_same[] = "  same";
inline constexpr char chip_changed[] = "  changed";

// The columns named once, IMAGE's bytes first, OTHER's after the slash.
inline void differences_heading(byte_sink& out, std::string_view image, std::string_view other)
{
    put_formatted(out, "differences (%.*s / %.*s):\n", words::length(image), image.data(), words::length(other),
                  other.data());
}
// A run of up to 16 bytes shows each image's bytes, -- where one loads none.
// As "  0x%04X-0x%04X %8llu %-5s%.*s\n".
inline void difference_line(line_batch& out, std::uint16_t first, std::uint16_t last, std::uint64_t bytes,
                            std::string_view shown)
{
    fixed_line line(out.room());
    line.text("  0x").address(first).text("-0x").address(last).text(" ").number(bytes, 8).text(" ");
    bytes == 1 ? line.left("byte", 5) : line.left("bytes", 5);
    // The text follows the padded word directly, so it must bring its own leading space. It shares
    // one room with about 30 columns before it and has to be short enough to fit there.
    line.text(shown).text("\n");
    out.took(line.size());
}
// The ROM side of a comparison: its size and the addresses it spans.
inline void rom_summary(byte_sink& out, std::string_view name, std::uint64_t bytes, unsigned first, unsigned last)
{
    put_formatted(out, "%.*s: %llu byte%s at 0x%04X-0x%04X\n", words::length(name), name.data(), words::wide(bytes),
                  words::plural(bytes), first, last);
}
inline constexpr char same_memory[] = "same memory\n";
inline void memory_differs(byte_sink& out, std::uint64_t bytes, std::uint64_t runs)
{
    // The verb changes along with the noun, so a plural s is not enough: "1 byte differs in 1
    // run", but "5 bytes differ in 2 runs".
    put_formatted(out, "%llu %s in %llu %s\n", words::wide(bytes), bytes == 1 ? "byte differs" : "bytes differ",
                  words::wide(runs), runs == 1 ? "run" : "runs");
}

inline constexpr char picture_heading[] = "memory map, one cell for 64 addresses:\n";
inline std::string picture_row_label(unsigned address)
{
    // The label ends in a space and not a newline, because the row's cells follow on the same
    // line.
    return formatted("  0x%04X ", address);
}
inline constexpr char picture_legend[] =
    "  legend: . nothing loaded  # loaded once  * loaded more than once  F ROM filler\n";

inline constexpr char verdict_sound[] = "sound\n";
inline void verdict_problems(byte_sink& out, std::uint64_t problems)
{
    // The colon leads into the problem lines. A count of 0 would print "0 problems:", so
    // verdict_sound is the text for that case.
    put_formatted(out, "%llu problem%s:\n", words::wide(problems), words::plural(problems));
}

// Problems; each line starts with the offset.
inline void problem_offset(byte_sink& out, std::uint64_t offset)
{
    // This leaves the line open. One of the messages below must be written next to the same sink,
    // and it brings the newline.
    put_formatted(out, "  offset %llu: ", words::wide(offset));
}
// The messages from here to sync_at_end follow an image's opening: a name record at once, or a
// leader of zero bytes, the sync byte 0xA5 and then the name record. Each names the step that
// failed.
inline constexpr char no_name_record[] = "not a block image: no name record (0x55) at the start\n";
inline void no_sync_byte(byte_sink& out, unsigned byte)
{
    put_formatted(out, "not a block image: byte 0x%02X after the leader, not the sync byte 0xA5\n", byte);
}
inline constexpr char leader_at_end[] = "not a block image: the file ends in the leader\n";
inline void no_name_after_sync(byte_sink& out, unsigned byte)
{
    put_formatted(out, "not a block image: byte 0x%02X after the sync byte, not a name record\n", byte);
}
inline constexpr char sync_at_end[] = "not a block image: the file ends after the sync byte\n";
// The count is what the file still held and needed is the whole record, in that order; both have
// the same type, so a swap would compile.
inline void name_cut_short(byte_sink& out, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "name record cut short by the end of the file (%llu of %llu bytes)\n", words::wide(count),
                  words::wide(needed));
}
inline void block_cut_short(byte_sink& out, std::uint64_t block, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "block %llu cut short by the end of the file (%llu of %llu bytes)\n", words::wide(block),
                  words::wide(count), words::wide(needed));
}
inline void block_head_cut_short(byte_sink& out, std::uint64_t block, std::uint64_t count)
{
    // No total is given here, unlike in block_cut_short, so the count itself decides between
    // "byte" and "bytes".
    put_formatted(out, "block %llu cut short by the end of the file (%llu byte%s)\n", words::wide(block),
                  words::wide(count), words::plural(count));
}
inline void end_cut_short(byte_sink& out, std::uint64_t count, std::uint64_t needed)
{
    put_formatted(out, "end record cut short by the end of the file (%llu of %llu bytes)\n", words::wide(count),
                  words::wide(needed));
}
inline void bad_marker(byte_sink& out, unsigned byte, std::uint64_t skipped)
{
    put_formatted(out, "byte 0x%02X where a block or the end record must start (%llu byte%s skipped)\n", byte,
                  words::wide(skipped), words::plural(skipped));
}
// The stored sum comes before the computed one, as in block_line. Address and sums are all plain
// unsigned, so the compiler would not notice a wrong order.
inline void bad_checksum(byte_sink& out, std::uint64_t block, unsigned address, unsigned stored, unsigned computed)
{
    put_formatted(out, "block %llu at 0x%04X: checksum 0x%02X, computed 0x%02X\n", words::wide(block), address, stored,
                  computed);
}
inline constexpr char no_end_record[] = "no end record\n";
inline void bytes_after_end(byte_sink& out, std::uint64_t count)
{
    put_formatted(out, "%llu byte%s after the end record\n", words::wide(count), words::plural(count));
}

} // namespace report_words

} // namespace romblk::dump
