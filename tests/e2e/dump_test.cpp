// SPDX-License-Identifier: MIT
// romblk-dump as a user runs it: the report on the sample, damaged images,
// the round trip through HEX, the ROM binary, its options and its trouble.
#include "image_format.h"
#include "intel_hex.h"
#include "memory_io.h"
#include "reference_pass.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using romblk_test::block;
using romblk_test::build_image;
using romblk_test::bytes;
using romblk_test::from_string;
using romblk_test::with_filler;

// The sizes agree with one another: 56 blocks of 256 data bytes plus 5 bytes of overhead make
// 14616, and the 7-byte name record and 3-byte end record bring that to 14626. Tests cut this
// string at "load map:" and at "sound\n" to put their own sections between the parts, so those two
// markers must stay as they are.
const std::string sample_report = "m1l2rom.3bn: 14626 bytes, name M1L2RM, 56 blocks, entry 0x0000\n"
                                  "load map:\n"
                                  "  0x0000-0x2FFF    12288 bytes      48 blocks\n"
                                  "  0x3000-0x37FF     2048 bytes       8 blocks  ROM filler\n"
                                  "sound\n";

std::string sample_text()
{
    const auto text = romblk_test::read_file(ROMBLK_SAMPLE);
    return {text->begin(), text->end()};
}

// The sample converted by romblk in dir.
void convert_sample(const romblk_test::temp_dir& dir)
{
    // romblk is given just the HEX name and writes its image as m1l2rom.3bn in the same folder,
    // which is the name the tests then read or rename. The helper returns void because ASSERT_EQ
    // can only return from a void function; a failure here ends the helper and not the test that
    // called it.
    romblk_test::write_file(dir.path() / "rom.hex", sample_text());
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"rom.hex"}).status, 0);
}

// The memory the HEX text's records fill, by the reading rules, onto fill.
std::array<std::uint8_t, 0x10000> memory_of(const std::string& hex, std::uint8_t fill = 0xFF)
{
    // A local std::array starts with indeterminate bytes, so the fill must come before the runs
    // are laid over it. Addresses that no run touches keep the fill value.
    std::array<std::uint8_t, 0x10000> memory;
    memory.fill(fill);
    for (const auto& run : romblk_test::reference_pass(from_string(hex)).runs) {
        for (std::size_t i = 0; i < run.data.size(); ++i) {
            // The mask wraps an address past 0xFFFF to the bottom: in a run at 0xFFE0, byte 32
            // lands at 0x0000. Where runs overlap, the one later in the list wins, because it is
            // written last.
            memory[(run.address + i) & 0xFFFFU] = run.data[i];
        }
    }
    return memory;
}

// With no arguments at all the program looks for m1l2rom.3bn in its working folder, the name
// convert_sample leaves there, so this also covers the default image.
TEST(dump, reports_the_sample_as_sound)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    const auto run = romblk_test::run_dump(dir.path(), {});
    EXPECT_EQ(run.out, sample_report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The expected table is computed from the parsed image and not written out, so offsets and sums
// are checked against an independent calculation for all 56 blocks.
TEST(dump, lists_every_block_of_the_sample)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    const auto image = *romblk_test::read_file(dir.path() / "m1l2rom.3bn");
    const auto blocks = romblk_test::parse_image(image).blocks;
    const auto run = romblk_test::run_dump(dir.path(), {"--blocks"});
    ASSERT_EQ(run.status, 0);
    std::string expected = "m1l2rom.3bn: 14626 bytes, name M1L2RM, 56 blocks, entry 0x0000\n"
                           "blocks:\n"
                           "     block     offset  addresses      count  stored  computed\n";
    // The first block starts right after the 7-byte name record.
    std::size_t offset = 7;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A block's checksum is the low byte of the sum of both address bytes and the data; the
        // marker and the count take no part. For the block 1, 2, 3 at 0x0100 that is 0x00 + 0x01 +
        // 6 = 0x07. The sum is kept wide here and cut to 8 bits when printed.
        unsigned sum = (blocks[i].address & 0xFFU) + (blocks[i].address >> 8U);
        for (const auto byte : blocks[i].data) {
            sum += byte;
        }
        char line[100];
        // Blocks are numbered from 1. The end address is simply the start plus 255, which holds
        // because the sample's blocks are 256 bytes long. Stored and computed show the same value,
        // since the sample is sound.
        std::snprintf(line, sizeof line, "%10zu %10zu  0x%04X-0x%04X  %5zu    0x%02X      0x%02X\n", i + 1, offset,
                      unsigned{blocks[i].address}, unsigned{blocks[i].address} + 255U, blocks[i].data.size(),
                      sum & 0xFFU, sum & 0xFFU);
        expected += line;
        // Four bytes (marker, count, two address bytes) precede the data and one checksum byte
        // follows it. The first block therefore moves the offset from 7 to 7 + 261 = 268.
        offset += 5 + blocks[i].data.size();
    }
    // The block table sits between the summary line and the load map, so the part of the sample
    // report before "load map:" is dropped: that summary already opens the expected text.
    EXPECT_EQ(run.out, expected + sample_report.substr(sample_report.find("load map:")));

    // A bad block's line ends in its mark, two spaces after the sums.
    auto broken = image;
    // Index 7 + 4 + 256 = 267 is the checksum byte of block 1: name record, block header, then 256
    // data bytes. Flipping its lowest bit makes it differ from the right sum whatever its value
    // was.
    broken[7 + 4 + 256] ^= 1;
    romblk_test::write_file(dir.path() / "bad.3bn", broken);
    // The intact image's checksum is what the program should compute, so the damaged file stores
    // this value with its lowest bit flipped.
    const unsigned computed = image[7 + 4 + 256];
    char bad_line[100];
    std::snprintf(bad_line, sizeof bad_line,
                  "\n         1          7  0x0000-0x00FF    256    0x%02X      0x%02X  bad\n", computed ^ 1U,
                  computed);
    const auto bad = romblk_test::run_dump(dir.path(), {"--blocks", "bad.3bn"});
    EXPECT_EQ(bad.status, 1);
    // The expected text starts with a newline and ends with one, so it matches a whole line and
    // not a piece of a longer one.
    EXPECT_NE(bad.out.find(bad_line), std::string::npos) << bad.out;
}

TEST(dump, draws_the_sample_in_its_map)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    const auto run = romblk_test::run_dump(dir.path(), {"-m"});
    ASSERT_EQ(run.status, 0);
    // A row is 64 cells of 64 addresses, that is 0x1000 addresses, so 16 rows cover the 64 KiB.
    std::string picture = "memory map, one cell for 64 addresses:\n";
    for (unsigned row = 0; row < 16; ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "  0x%04X ", row * 0x1000U);
        // Rows 0 to 2 are the sample's 0x0000-0x2FFF, loaded once. In row 3 the filler takes
        // 0x3000-0x37FF, 2048 / 64 = 32 cells, and the other 32 are empty. The rows above that
        // hold nothing.
        const std::string cells = row < 3    ? std::string(64, '#')
                                  : row == 3 ? std::string(32, 'F') + std::string(32, '.')
                                             : std::string(64, '.');
        picture += label + cells + "\n";
    }
    picture += "  legend: . nothing loaded  # loaded once  * loaded more than once  F ROM filler\n";
    // The map is printed after the load map and before the verdict, so the verdict is cut off here
    // and put back after the picture.
    const std::string before_verdict = sample_report.substr(0, sample_report.find("sound\n"));
    EXPECT_EQ(run.out, before_verdict + picture + "sound\n");
}

// One image and what the program must say of it. The summary line is left out of the expected text
// because it varies with the image's size and name; the test drops that line before comparing.
struct damaged_case {
    // This becomes part of the googletest name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    bytes image;
    // The report after the summary's first line.
    std::string report;
    // 0 for an image reported as sound, 1 for one with a problem. A range that covers another is
    // reported but is no problem, so such cases expect 0.
    int status;
};

// The marker 0x55 and six name characters, 7 bytes in all, which is why the first block's problems
// are reported at offset 7.
const bytes name_record = {0x55, 'M', '1', 'L', '2', 'R', 'M'};
// The marker 0x78 and the entry address, low byte first: 0x78 0x00 0x42 elsewhere in these tests
// reads as entry 0x4200.
const bytes end_record = {0x78, 0x00, 0x00};

bytes joined(std::initializer_list<bytes> parts)
{
    // Pieces are laid end to end with nothing added between them, so a case can leave out, repeat
    // or damage a record simply by the list it passes.
    bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

bytes cut(bytes b, std::size_t n)
{
    // n must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
    b.resize(b.size() - n);
    return b;
}

// The block at 0x0100 with its checksum off by one.
bytes bad_block()
{
    // build_blocks gives the bare block records; the name and end records are joined on by the
    // caller. The checksum is the block's last byte, so raising it turns the right 0x07 into 0x08.
    bytes b = romblk_test::build_blocks({{0x0100, {1, 2, 3}}});
    ++b.back();
    return b;
}

// As romblk writes data from 0x2F10 to 0x2FFF: the filler gathered into
// the same blocks, the first of them across 0x3000.
std::vector<block> straddling_filler()
{
    // 240 data bytes fill 0x2F10-0x2FFF, and growing the block to 256 with 0xFF puts the first 16
    // filler bytes at 0x3000-0x300F inside the same block.
    bytes first(240, 1);
    first.resize(256, 0xFF);
    std::vector<block> blocks = {{0x2F10, first}};
    for (unsigned i = 0; i < 7; ++i) {
        // Seven full blocks run from 0x3010 to 0x370F, and the last one of 240 bytes ends at
        // 0x37FF. With the 16 bytes in the first block that makes 16 + 1792 + 240 = 2048 filler
        // bytes. There are 9 blocks in all, reported as 1 for the data and 8 for the filler.
        blocks.push_back({static_cast<std::uint16_t>(0x3010 + 256 * i), bytes(256, 0xFF)});
    }
    blocks.push_back({0x3710, bytes(240, 0xFF)});
    return blocks;
}

// This and the two records above are used while damaged_cases is initialised. Within one source
// file such objects are initialised in the order they are defined, so they must stay above the
// table.
const std::string one_range = "load map:\n  0x0100-0x0102        3 bytes       1 block\n";

// Offsets follow from the record sizes: the block of three data bytes takes 8 bytes at 7-14, so
// the end record belongs at 15 and anything from 18 on is surplus. With one stray byte "?" at 15,
// the end record moves to 16 and the extra "x" to 19. A bad checksum still leaves the range in the
// load map, while a block cut short contributes no range, so that report goes straight to its
// problem.
const damaged_case damaged_cases[] = {
    {"a_bad_checksum", joined({name_record, bad_block(), end_record}),
     one_range + "1 problem:\n  offset 7: block 1 at 0x0100: checksum 0x08, computed 0x07\n", 1},
    {"a_block_cut_short", cut(joined({name_record, romblk_test::build_blocks({{0x0100, {1, 2, 3}}})}), 2),
     "1 problem:\n  offset 7: block 1 cut short by the end of the file (6 of 8 bytes)\n", 1},
    {"no_end_record", joined({name_record, romblk_test::build_blocks({{0x0100, {1, 2, 3}}})}),
     one_range + "1 problem:\n  offset 15: no end record\n", 1},
    {"bytes_after_the_end_record",
     joined({name_record, romblk_test::build_blocks({{0x0100, {1, 2, 3}}}), end_record, from_string("\r\n\x1A")}),
     one_range + "1 problem:\n  offset 18: 3 bytes after the end record\n", 1},
    {"a_bad_marker_skipped_to_the_next",
     joined({name_record, from_string("junk"), romblk_test::build_blocks({{0x0100, {1, 2, 3}}}), end_record}),
     one_range + "1 problem:\n  offset 7: byte 0x6A where a block or the end record must start (4 bytes skipped)\n", 1},
    {"several_problems_each_once", joined({name_record, bad_block(), from_string("?"), end_record, from_string("x")}),
     one_range + "3 problems:\n  offset 7: block 1 at 0x0100: checksum 0x08, computed 0x07\n"
                 "  offset 15: byte 0x3F where a block or the end record must start (1 byte skipped)\n"
                 "  offset 19: 1 byte after the end record\n",
     1},
    {"not_a_block_image", from_string(":0400000001020304F2\r\n"),
     "1 problem:\n  offset 0: not a block image: no name record (0x55) at the start\n", 1},
    {"an_empty_file", {}, "1 problem:\n  offset 0: not a block image: no name record (0x55) at the start\n", 1},
    {"a_leader_without_its_sync_byte", joined({bytes(4, 0x00), name_record, end_record}),
     "1 problem:\n  offset 4: not a block image: byte 0x55 after the leader, not the sync byte 0xA5\n", 1},
    {"the_name_cut_short",
     {0x55, 'M', '1'},
     "1 problem:\n  offset 0: name record cut short by the end of the file (3 of 7 bytes)\n",
     1},
    {"the_end_record_cut_short", joined({name_record, {0x78, 0x00}}),
     "1 problem:\n  offset 7: end record cut short by the end of the file (2 of 3 bytes)\n", 1},
    {"the_filler_over_data", build_image(with_filler({{0x2F00, bytes(256, 0x11)}, {0x3000, bytes(256, 0x22)}})),
     "load map:\n  0x2F00-0x30FF      512 bytes       2 blocks\n"
     "  0x3000-0x37FF     2048 bytes       8 blocks  ROM filler\n"
     "      the filler covers 0x3000-0x30FF of your data (0x2F00-0x30FF)\n"
     "sound\n",
     0},
    // Data from below 0x3000 into the filler's addresses, loaded again
    // below 0x3000 just before the filler: each cover on its own line, and
    // the block that crosses into the filler counted once.
    {"data_over_the_filler_edge",
     build_image(with_filler({{0x2FF8, romblk_test::rom_pattern(16)}, {0x2FF0, romblk_test::rom_pattern(16)}})),
     "load map:\n  0x2FF8-0x3007       16 bytes       1 block\n"
     "  0x2FF0-0x2FFF       16 bytes       1 block\n"
     "      covers 0x2FF8-0x2FFF of 0x2FF8-0x3007\n"
     "  0x3000-0x37FF     2048 bytes       8 blocks  ROM filler\n"
     "      the filler covers 0x3000-0x3007 of your data (0x2FF8-0x3007)\n"
     "sound\n",
     0},
    // A block that crosses from the data into the filler is counted once, with the data.
    {"a_block_across_the_filler_edge", build_image(straddling_filler()),
     "load map:\n  0x2F10-0x2FFF      240 bytes       1 block\n"
     "  0x3000-0x37FF     2048 bytes       8 blocks  ROM filler\n"
     "sound\n",
     0},
    {"a_range_over_an_earlier_one", build_image({{0x1000, bytes(256, 1)}, {0x2000, {2}}, {0x1080, bytes(16, 3)}}),
     "load map:\n  0x1000-0x10FF      256 bytes       1 block\n  0x2000-0x2000        1 byte        1 block\n"
     "  0x1080-0x108F       16 bytes       1 block\n      covers 0x1080-0x108F of 0x1000-0x10FF\n"
     "sound\n",
     0},
};

class damaged : public testing::TestWithParam<damaged_case> {};

// The same image is run twice, once for its report and once with -q, to hold the two to the same
// status. Standard error stays empty even for a damaged image: problems found in it belong to the
// report.
TEST_P(damaged, gives_each_problem_once_with_its_offset)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "old.3bn", c.image);
    const auto run = romblk_test::run_dump(dir.path(), {"old.3bn"});
    // The summary line ends at the first newline. If there is none, the test stops here, because
    // the position found is used below to cut the text.
    const auto first_line = run.out.find('\n');
    ASSERT_NE(first_line, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(first_line + 1), c.report);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    // Quiet says the same by its status alone.
    const auto quiet = romblk_test::run_dump(dir.path(), {"-q", "old.3bn"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(dump, damaged, testing::ValuesIn(damaged_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(dump, shows_another_name_and_entry_and_a_cassette_leader_without_a_problem)
{
    const romblk_test::temp_dir dir;
    // The image adds up to the 274 bytes of the summary: 255 zeros, the sync byte 0xA5, a 7-byte
    // name record, a block of 8 bytes and the 3-byte end record. The unprintable name byte must
    // come out as the four characters \x01, and the trailing space is kept, which is why a space
    // stands before the comma.
    const bytes image = joined({bytes(255, 0x00),
                                {0xA5, 0x55, 'G', 'A', 'M', 'E', '\x01', ' '},
                                romblk_test::build_blocks({{0x4200, {0xC3, 0x00, 0x42}}}),
                                {0x78, 0x00, 0x42}});
    romblk_test::write_file(dir.path() / "game.cas", image);
    const auto run = romblk_test::run_dump(dir.path(), {"game.cas"});
    EXPECT_EQ(run.out, "game.cas: 274 bytes, leader of 255 zero bytes and the sync byte skipped, name GAME\\x01 , "
                       "1 block, entry 0x4200\n"
                       "load map:\n  0x4200-0x4202        3 bytes       1 block\nsound\n");
    EXPECT_EQ(run.status, 0);
}

// HEX inputs whose images must come back whole through --hex.
std::vector<std::string> round_trip_texts()
{
    // The empty text is a case too: romblk must accept it with status 0, and the dump must turn
    // the resulting image back into HEX that gives the same image.
    std::vector<std::string> texts = {sample_text(), ""};
    // Data running into the filler unaligned, data over it, and a run past 0xFFFF.
    texts.push_back(romblk_test::hex_file(romblk_test::rom_pattern(0x3000 - 0x10), 0x0010, 16));
    // These 0x900 bytes run from 0x2F80 to 0x387F, so they start below the filler, lie under the
    // whole of it and go on past its end.
    texts.push_back(romblk_test::hex_file(romblk_test::rom_pattern(0x900), 0x2F80, 32, "\n"));
    // Here the data has the filler's own value and starts at its address but is 256 bytes longer,
    // so the program can't tell data from filler by value and start alone.
    texts.push_back(romblk_test::hex_file(bytes(0x900, 0xFF), 0x3000, 16));
    // The first 32 bytes reach 0xFFFF and the other 32 belong at 0x0000-0x001F.
    texts.push_back(romblk_test::hex_file(romblk_test::rom_pattern(64), 0xFFE0, 16));
    texts.push_back(romblk_test::hex_file(romblk_test::rom_pattern(0x10000), 0x0000, 255));
    // The third record rewrites 0x0102 and adds 0x0103, so order matters: the byte there must end
    // as 5 and not 3. The last record is a single byte at 0x2FFF, directly below the filler.
    texts.push_back(romblk_test::hex_record_line(0, 0x0100, {1, 2, 3}) + romblk_test::hex_record_line(0, 0x8000, {4}) +
                    romblk_test::hex_record_line(0, 0x0102, {5, 6}) + romblk_test::hex_record_line(0, 0x2FFF, {7}));
    return texts;
}

// Past the 1 MiB the report keeps in memory, its block and problem lines,
// of two lengths, come out in their order through the program's temporary
// file: the same report as the session makes in memory.
TEST(dump, a_report_past_one_mebibyte_keeps_its_order)
{
    const romblk_test::temp_dir dir;
    std::vector<romblk_test::block> blocks;
    for (std::size_t i = 0; i < 60000; ++i) {
        // The address is cut to 16 bits, so 60000 steps of 3 go round the address space more than
        // twice. Neighbouring blocks don't touch, as each holds one byte and the next starts three
        // further on.
        blocks.push_back({static_cast<std::uint16_t>(i * 3), {static_cast<std::uint8_t>(i)}});
    }
    bytes image = romblk_test::build_image(blocks);
    // Every third block's checksum bad.
    for (std::size_t i = 0, at = 7; i < blocks.size(); ++i, at += 6) {
        if (i % 3 == 0) {
            // One-byte blocks are 6 bytes long, with the checksum at index 5. The cast lets 0xFF
            // wrap to 0x00, which is still a wrong sum.
            image[at + 5] = static_cast<std::uint8_t>(image[at + 5] + 1);
        }
    }
    romblk_test::write_file(dir.path() / "image", image);
    const auto run = romblk_test::run_dump(dir.path(), {"-b", "-m", "image"});
    EXPECT_EQ(run.status, 1) << run.err;
    // This guards the test itself: should the report become shorter than 1 MiB, the comparison
    // below would no longer exercise the temporary file.
    EXPECT_GT(run.out.size(), std::size_t{1} << 20);
    // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both reports, each
    // over a mebibyte, on a failure.
    EXPECT_TRUE(run.out == romblk_test::dump_in_memory(image).report) << "the report differs from the session's";
}

// Which chip did a patch change: each chip's sums (as zlib and hashlib
// give them), the one patched byte in exactly one chip's line.
TEST(dump, chips_name_the_chip_a_patch_changed)
{
    const romblk_test::temp_dir dir;
    bytes ramp(0x3000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // The pattern repeats every 256 bytes, so the three 4096-byte chips have the same contents
        // and share one pair of sums. Any line that departs from that pair stands out.
        ramp[i] = static_cast<std::uint8_t>(i & 0xFF);
    }
    bytes patched = ramp;
    // Address 0x1234 is in the second chip, 0x1000-0x1FFF. The exclusive or changes the byte from
    // 0x34 to 0xCB.
    patched[0x1234] ^= 0xFF;
    // An image of data from start in blocks of 256 bytes.
    const auto image_of = [](std::uint16_t start, const bytes& data) {
        std::vector<romblk_test::block> blocks;
        for (std::size_t at = 0; at < data.size(); at += 256) {
            // The last block may be shorter than 256 bytes: std::min keeps the end iterator inside
            // the data when the size is no multiple of 256.
            blocks.push_back({static_cast<std::uint16_t>(start + at),
                              bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 256, data.size())))});
        }
        return romblk_test::build_image(blocks);
    };
    romblk_test::write_file(dir.path() / "rom.3bn", image_of(0x0000, ramp));
    romblk_test::write_file(dir.path() / "patched.3bn", image_of(0x0000, patched));
    // Taking the bytes from the start of the ramp serves for address 0x1000 as well, because the
    // ramp repeats every 256 bytes. The 0x800 bytes fill the lower half of the second chip.
    romblk_test::write_file(dir.path() / "part.3bn", image_of(0x1000, bytes(ramp.begin(), ramp.begin() + 0x800)));
    const std::string same_chip = "crc32 a2912082  sha1 e9dded8c84614e894501965af60c2525794a8c7d  no known chip\n";
    const auto chips_of = [&dir](const std::string& image) {
        const auto run = romblk_test::run_dump(dir.path(), {"-c", image});
        EXPECT_EQ(run.status, 0) << run.err;
        // The part from "chips:" to the end is returned, with the summary and load map dropped. If
        // the section were absent, find would give npos and substr would throw, which fails the
        // test.
        return run.out.substr(run.out.find("chips:\n"));
    };
    // After the three chips comes a line for the whole 0x0000-0x2FFF, with sums of its own.
    EXPECT_EQ(chips_of("rom.3bn"),
              "chips:\n"
              "  0x0000-0x0FFF  " +
                  same_chip + "  0x1000-0x1FFF  " + same_chip + "  0x2000-0x2FFF  " + same_chip +
                  "  0x0000-0x2FFF  crc32 3f962478  sha1 ba8bc8ae15c53469f9fe00addc4242546333ded4  "
                  "no known chip\nsound\n");
    // The patch shows in two lines, that of the chip holding it and that of the whole range; the
    // first and third chips keep their sums.
    EXPECT_EQ(chips_of("patched.3bn"),
              "chips:\n"
              "  0x0000-0x0FFF  " +
                  same_chip +
                  "  0x1000-0x1FFF  crc32 ad636f0d  sha1 edcbdff97b732a88c1b069a263583643ef5cbf55  no known chip\n"
                  "  0x2000-0x2FFF  " +
                  same_chip +
                  "  0x0000-0x2FFF  crc32 ccca5493  sha1 0a12abe59d167a1b41074717009f98d7f5732847  no known chip\n"
                  "sound\n");
    // Half a chip loaded: its sums over the fill byte, and how much is loaded.
    const std::string part = chips_of("part.3bn");
    EXPECT_NE(part.find("  0x1000-0x1FFF  crc32 029a2ca5  sha1 2fe63f58bf0cf6f85f85ad5e1a8c8f8e757d0163  "
                        "2048 of 4096 bytes loaded, the rest 0xFF\n"),
              std::string::npos)
        << part;
    // A chip with nothing loaded is still listed, its sums taken over 4096 fill bytes.
    EXPECT_NE(part.find("  0x0000-0x0FFF  crc32 f154670a  sha1 e0c66649d1434eca3435033a32634cb90cef0f31  "
                        "0 of 4096 bytes loaded, the rest 0xFF\n"),
              std::string::npos)
        << part;
}

// The image of data from 0x0000 in blocks of 256 bytes, with the filler.
bytes rom_image(const bytes& data)
{
    std::vector<romblk_test::block> blocks;
    for (std::size_t at = 0; at < data.size(); at += 256) {
        blocks.push_back({static_cast<std::uint16_t>(at),
                          bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 256, data.size())))});
    }
    // The filler follows the data, as in an image romblk writes. For 0x3000 bytes this gives 48 +
    // 8 = 56 blocks and 14626 bytes, the figures the --compare-rom test expects in its summary
    // line.
    return romblk_test::build_image(romblk_test::with_filler(blocks));
}

// A name the program makes of a folder's name and its own parts, as the
// system under test joins them.
std::string joined(std::string name)
{
    // Names the tests pass on the command line come back as typed, with their slashes; only the
    // names the program builds itself go through this function.
    if (romblk_test::testing_windows_build()) {
        std::replace(name.begin(), name.end(), '/', '\\');
    }
    return name;
}

// The names of the files in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no set order, so the names are sorted to make lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// --mame: a machine's chip files, named as MAME names them, each the
// binary's bytes at its addresses, and the files the image cannot give said.
TEST(dump, mame_writes_a_machines_chip_files_as_the_binary_cut_at_their_addresses)
{
    const romblk_test::temp_dir dir;
    const bytes rom = romblk_test::rom_pattern(0x3000);
    romblk_test::write_file(dir.path() / "rom.3bn", rom_image(rom));
    // A null machine means that --machine is not given, and the program then takes trs80l2. The
    // number beside a file name is the chip's start in the ROM, and each file holds 0x1000 bytes
    // from there. Files the image has no bytes for are named on standard error, without raising
    // the status.
    const struct {
        const char* machine;
        std::vector<std::pair<std::string, std::size_t>> chips;
        std::string err;
    } cases[] = {
        {nullptr,
         {{"rom-a.z1", 0x0000}, {"rom-b.z2", 0x1000}, {"rom-c.z3", 0x2000}},
         "romblk-dump: trs80l2 also needs mcm6670p.z29 in " + joined("roms/trs80l2") + ", from your own MAME set\n"},
        {"sys80",
         {{"3001.z10", 0x0000}, {"3002.z11", 0x1000}, {"3003.z12", 0x2000}},
         "romblk-dump: sys80 also needs sys80.z13 and 2513.z25 in " + joined("roms/sys80") +
             ", from your own MAME set\n"},
        {"radionic",
         {{"ep1.z37", 0x0000}, {"ep2.z36", 0x1000}, {"ep3.z35", 0x2000}},
         "romblk-dump: radionic also needs ep4.z34 and trschar.z58 in " + joined("roms/radionic") +
             ", from your own MAME set\n"},
        {"trs80",
         {{"level1.rom", 0x0000}},
         "romblk-dump: trs80 also needs mcm6670p.z29 in " + joined("roms/trs80") + ", from your own MAME set\n"},
    };
    for (const auto& c : cases) {
        const std::string machine = c.machine != nullptr ? c.machine : "trs80l2";
        SCOPED_TRACE(machine);
        std::vector<std::string> args = {"--mame", "roms", "rom.3bn"};
        if (c.machine != nullptr) {
            args.insert(args.begin(), {"--machine", machine});
        }
        const auto run = romblk_test::run_dump(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        // This cuts out the last line: the search for a newline starts at size - 2, one before the
        // final newline, so it finds the one ending the previous line. Writing chip files must not
        // push the verdict out of last place.
        EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "sound\n") << "the report as always";
        std::vector<std::string> expected_names;
        for (const auto& [name, address] : c.chips) {
            expected_names.push_back(name);
            EXPECT_EQ(romblk_test::read_file(dir.path() / "roms" / machine / name),
                      bytes(rom.begin() + static_cast<std::ptrdiff_t>(address),
                            rom.begin() + static_cast<std::ptrdiff_t>(address + 0x1000)))
                << name;
        }
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(names_in(dir.path() / "roms" / machine), expected_names);
    }
}

// A chip loaded in part gets the fill byte elsewhere and says so, as -c
// does; -q says nothing; a folder that cannot be made, or an output that
// is another output or the image, is trouble that writes nothing.
TEST(dump, mame_fills_a_chip_loaded_in_part_and_refuses_what_would_harm_a_file)
{
    const romblk_test::temp_dir dir;
    // 0x2FA0 bytes stop 0x60 short of the third chip's end, so rom-c.z3 gets 0x0FA0 = 4000 loaded
    // bytes and 96 fill bytes.
    const bytes rom = romblk_test::rom_pattern(0x2FA0);
    romblk_test::write_file(dir.path() / "part.3bn", rom_image(rom));
    const std::string needs =
        "romblk-dump: trs80l2 also needs mcm6670p.z29 in " + joined("roms/trs80l2") + ", from your own MAME set\n";
    // The second pass writes over the chip files of the first, so existing files must be replaced
    // without complaint, and -q must change the messages but not the bytes.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "loud");
        std::vector<std::string> args = {"--mame", "roms", "--fill", "0x5A", "part.3bn"};
        if (quiet) {
            args.insert(args.begin(), "-q");
        }
        const auto run = romblk_test::run_dump(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, quiet ? "" : "romblk-dump: rom-c.z3: 4000 of 4096 bytes loaded, the rest 0x5A\n" + needs);
        bytes expected(rom.begin() + 0x2000, rom.end());
        expected.resize(0x1000, 0x5A);
        // The fill byte from --fill completes the chip. The filler at 0x3000 doesn't reach it,
        // since the chip ends at 0x2FFF.
        EXPECT_EQ(romblk_test::read_file(dir.path() / "roms/trs80l2/rom-c.z3"), expected);
    }

    romblk_test::write_file(dir.path() / "file", std::string("x"));
    fs::create_directories(dir.path() / "other");
    // Here the folder given exists, but a plain file has the name of the machine's folder inside
    // it.
    romblk_test::write_file(dir.path() / "other/trs80l2", std::string("x"));
    // The image now lies where the program would write its first chip file. Giving that path as
    // the image makes input and output one file, which must be refused before it is overwritten;
    // the end of the test checks that it is still whole.
    fs::copy_file(dir.path() / "part.3bn", dir.path() / "roms/trs80l2/rom-a.z1", fs::copy_options::overwrite_existing);
    const std::string try_help = "Try 'romblk-dump --help' for more information.\n";
    // All of these end in status 2 with nothing on standard output. Only the clash between -x and
    // a chip file counts as a usage error, so only that one adds the hint about --help.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--mame", "file", "part.3bn"}, "romblk-dump: can't make the folder file: Not a directory\n"},
        // Windows says a missing path where a file stands in it.
        {{"--mame", "file/roms", "part.3bn"},
         std::string("romblk-dump: can't make the folder file/roms: ") +
             (romblk_test::testing_windows_build() ? "No such file or directory\n" : "Not a directory\n")},
        {{"--mame", "other", "part.3bn"},
         "romblk-dump: can't make the folder " + joined("other/trs80l2") + ": Not a directory\n"},
        {{"--mame", "roms", "roms/trs80l2/rom-a.z1"},
         "romblk-dump: " + joined("roms/trs80l2/rom-a.z1") + " is the image being read; not writing it.\n"},
        {{"-x", "roms/trs80l2/rom-b.z2", "--mame", "roms", "part.3bn"},
         "romblk-dump: -x and " + joined("roms/trs80l2/rom-b.z2") + " name the same file\n" + try_help},
    };
    // rom-b.z2 is the witness: the last case names it as its HEX output as well, and it has to
    // come through all the refusals with its bytes unchanged.
    const auto before = romblk_test::read_file(dir.path() / "roms/trs80l2/rom-b.z2");
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = romblk_test::run_dump(dir.path(), c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(romblk_test::read_file(dir.path() / "roms/trs80l2/rom-b.z2"), before);
    }
    if (!romblk_test::testing_windows_build()) {
        // The folders take the mode mkdir gives, and a dangling link's
        // maker chose where it leads: no folder is made there.
        const mode_t mask = umask(0);
        // umask can be read only by setting it, so the call above sets it to 0 and this one puts
        // the old mask back at once, before anything else is created.
        umask(mask);
        // With a mask of 022, for instance, both folders must have mode 0755. Masking with 07777
        // includes the set-id and sticky bits in the comparison.
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir.path() / "roms").permissions()) & 07777U, 0777U & ~mask);
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir.path() / "roms/trs80l2").permissions()) & 07777U, 0777U & ~mask);
        fs::create_directory_symlink("nowhere", dir.path() / "dangling");
        const auto run = romblk_test::run_dump(dir.path(), {"--mame", "dangling", "part.3bn"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "romblk-dump: can't make the folder dangling: No such file or directory\n");
        // exists follows links, but this path is the link's target itself, so it shows directly
        // that no folder was made there.
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
    }
    EXPECT_EQ(romblk_test::read_file(dir.path() / "roms/trs80l2/rom-a.z1"),
              romblk_test::read_file(dir.path() / "part.3bn"));
}

// --compare-rom: the image's memory where the ROM is, against a binary at
// --from or a machine's chip files; the same run lines, verdict and
// statuses as --compare, and trouble for a ROM that cannot be whole.
TEST(dump, compare_rom_compares_where_the_rom_is_with_a_binary_or_chip_files)
{
    const romblk_test::temp_dir dir;
    const bytes rom = romblk_test::rom_pattern(0x3000);
    romblk_test::write_file(dir.path() / "rom.3bn", rom_image(rom));
    romblk_test::write_file(dir.path() / "rom.bin", rom);
    bytes patched = rom;
    // The changed byte lies inside 0x2000-0x2FFF, so it would be missed by a comparison that
    // stopped at the length of low.bin.
    patched[0x2345] ^= 0xFF;
    romblk_test::write_file(dir.path() / "patched.bin", patched);
    romblk_test::write_file(dir.path() / "low.bin", bytes(rom.begin(), rom.begin() + 0x2000));
    romblk_test::write_file(dir.path() / "middle.bin", bytes(rom.begin() + 0x1000, rom.begin() + 0x2000));
    // These two runs make the chip files that the cases below read back, so they must succeed
    // before the table is used, and the test stops if they don't. Each machine has a folder of its
    // own under roms.
    ASSERT_EQ(romblk_test::run_dump(dir.path(), {"-q", "--mame", "roms", "rom.3bn"}).status, 0);
    ASSERT_EQ(romblk_test::run_dump(dir.path(), {"-q", "--mame", "roms", "--machine", "sys80", "rom.3bn"}).status, 0);
    // A comparison prints the summary and the verdict for the image without its load map.
    const std::string head = "rom.3bn: 14626 bytes, name M1L2RM, 56 blocks, entry 0x0000\nsound\n";
    const auto hex2 = [](unsigned byte) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Braces with two chars make a two-character string: 0x3C gives "3C". The argument must be
        // below 0x100, or the first index would run off the digits.
        return std::string{digits[byte >> 4U], digits[byte & 0xFU]};
    };
    // The length of the file decides how much is compared: low.bin is a match although the image
    // goes on above 0x1FFF. At 0xF000 the image loads nothing, so all 4096 addresses differ, in
    // one run too long for its bytes to be shown.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--compare-rom", "rom.bin"}, 0, head + "rom.bin: 12288 bytes at 0x0000-0x2FFF\nsame memory\n"},
        {{"--compare-rom", "patched.bin"},
         1,
         head +
             "patched.bin: 12288 bytes at 0x0000-0x2FFF\ndifferences (rom.3bn / patched.bin):\n"
             "  0x2345-0x2345        1 byte   " +
             hex2(rom[0x2345]) + " / " + hex2(patched[0x2345]) + "\n1 byte differs in 1 run\n"},
        {{"--compare-rom", "low.bin"}, 0, head + "low.bin: 8192 bytes at 0x0000-0x1FFF\nsame memory\n"},
        {{"--compare-rom", "middle.bin", "--from", "0x1000"},
         0,
         head + "middle.bin: 4096 bytes at 0x1000-0x1FFF\nsame memory\n"},
        // A ROM may end at 0xFFFF itself.
        {{"--compare-rom", "middle.bin", "--from", "0xF000"},
         1,
         head + "middle.bin: 4096 bytes at 0xF000-0xFFFF\ndifferences (rom.3bn / middle.bin):\n"
                "  0xF000-0xFFFF     4096 bytes\n4096 bytes differ in 1 run\n"},
        {{"--compare-rom", "middle.bin"},
         1,
         head + "middle.bin: 4096 bytes at 0x0000-0x0FFF\ndifferences (rom.3bn / middle.bin):\n"},
        {{"--compare-rom", "roms/trs80l2"}, 0, head + "roms/trs80l2: 12288 bytes at 0x0000-0x2FFF\nsame memory\n"},
        {{"--compare-rom", "roms/sys80", "--machine", "sys80"},
         0,
         head + "roms/sys80: 12288 bytes at 0x0000-0x2FFF\nsame memory\n"},
        {{"-q", "--compare-rom", "patched.bin"}, 1, ""},
        {{"-q", "--compare-rom", "rom.bin"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("rom.3bn");
        const auto run = romblk_test::run_dump(dir.path(), args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        // Only the beginning is compared, as long as the expected text. The case of middle.bin at
        // 0x0000 relies on this: it gives the heading of the differences and leaves the runs,
        // which depend on the pattern's bytes, unstated.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    }

    // An image's own problems count against a ROM as against an image,
    // those only its end shows too.
    auto unended = rom_image(rom);
    // Dropping the last three bytes removes exactly the end record. The data is complete, so the
    // memory still matches, and the status of 1 comes from the image's own problem, reported at
    // the offset where the file now ends.
    unended.resize(unended.size() - 3);
    romblk_test::write_file(dir.path() / "unended.3bn", unended);
    const auto cut = romblk_test::run_dump(dir.path(), {"--compare-rom", "rom.bin", "unended.3bn"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("1 problem:\n  offset " + std::to_string(unended.size()) + ": no end record\n"),
              std::string::npos)
        << cut.out;
    EXPECT_TRUE(cut.out.ends_with("\nsame memory\n")) << cut.out;
    romblk_test::write_file(dir.path() / "empty.bin", bytes{});
    // From here on the chip folders are damaged on purpose: one file is missing in the first and
    // one is a byte short in the second. The successful comparisons above need them whole, so this
    // has to come after that loop.
    fs::remove(dir.path() / "roms/trs80l2/rom-b.z2");
    romblk_test::write_file(dir.path() / "roms/sys80/3003.z12", bytes(rom.begin() + 0x2000, rom.end() - 1));
    // A ROM that can't be used is status 2 with no comparison, unlike status 1 for one that
    // differs. 12288 bytes loaded at 0xF000 would end at 0x11FFF, while the 4096 of middle.bin
    // just fit there above.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } troubles[] = {
        {{"--compare-rom", "roms/trs80l2"},
         "romblk-dump: can't open roms/trs80l2/rom-b.z2 for reading: No such file or directory\n"},
        {{"--compare-rom", "roms/sys80", "--machine", "sys80"},
         "romblk-dump: roms/sys80/3003.z12 holds 4095 bytes, not the 4096 of sys80's chip\n"},
        {{"--compare-rom", "rom.bin", "--from", "0xF000"},
         "romblk-dump: rom.bin runs past 0xFFFF when loaded at 0xF000\n"},
        {{"--compare-rom", "none.bin"}, "romblk-dump: can't open none.bin for reading: No such file or directory\n"},
        {{"--compare-rom", "empty.bin"}, "romblk-dump: empty.bin is empty: no ROM to compare with\n"},
    };
    for (const auto& c : troubles) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("rom.3bn");
        const auto run = romblk_test::run_dump(dir.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
}

// The second image of a pair and the outcome expected; the first image is the same for the whole
// table.
struct compare_case {
    const char* name;
    std::vector<romblk_test::block> other;
    // The lines after both images' summaries and verdicts.
    std::string differences;
    int status;
};

// Each pair: the image a.3bn, sixteen bytes at 0x4000 and the filler, and
// another; the difference lines, the verdict and the status as cmp's.
TEST(dump, compare_names_every_run_of_addresses_that_differ)
{
    bytes sixteen(16);
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    // The lambda changes a copy, so sixteen stays the contents of a.3bn for the cases that follow.
    const auto with = [&sixteen](std::size_t at, std::uint8_t value) {
        bytes changed = sixteen;
        changed[at] = value;
        return changed;
    };
    const std::vector<romblk_test::block> base = romblk_test::with_filler({{0x4000, sixteen}});
    // Byte n of the base is 0x10 + n, so index 3 shows as 13 and index 15 as 1F. Up to 16 bytes a
    // run lists its bytes, with -- where an image loads nothing; at 17 it gives just addresses and
    // count. Not loaded and loaded differ even if the loaded byte is 0xFF, which is why leaving
    // the filler out gives a run of 2048.
    const compare_case cases[] = {
        {"the_same", base, "same memory\n", 0},
        {"one_byte", romblk_test::with_filler({{0x4000, with(3, 0xAA)}}),
         "differences (a.3bn / b.3bn):\n  0x4003-0x4003        1 byte   13 / AA\n1 byte differs in 1 run\n", 1},
        {"a_byte_one_loads_and_the_other_not", romblk_test::with_filler({{0x4000, sixteen}, {0x5000, {0x77}}}),
         "differences (a.3bn / b.3bn):\n  0x5000-0x5000        1 byte   -- / 77\n1 byte differs in 1 run\n", 1},
        {"a_run_of_17_shows_no_bytes", romblk_test::with_filler({{0x4000, sixteen}, {0x6000, bytes(17, 1)}}),
         "differences (a.3bn / b.3bn):\n  0x6000-0x6010       17 bytes\n17 bytes differ in 1 run\n", 1},
        {"two_runs_lowest_first", romblk_test::with_filler({{0x4000, with(15, 0)}, {0x0100, {1, 2}}}),
         "differences (a.3bn / b.3bn):\n  0x0100-0x0101        2 bytes  -- -- / 01 02\n  0x400F-0x400F        1 byte   "
         "1F / 00\n"
         "3 bytes differ in 2 runs\n",
         1},
        {"a_byte_at_0x0000", romblk_test::with_filler({{0x0000, {0x01}}, {0x4000, sixteen}}),
         "differences (a.3bn / b.3bn):\n  0x0000-0x0000        1 byte   -- / 01\n1 byte differs in 1 run\n", 1},
        {"a_run_of_16_shows_its_bytes", romblk_test::with_filler({{0x4000, sixteen}, {0xFFF0, bytes(16, 1)}}),
         "differences (a.3bn / b.3bn):\n  0xFFF0-0xFFFF       16 bytes  -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- "
         "-- / 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01\n16 bytes differ in 1 run\n",
         1},
        {"the_filler_only",
         {{0x4000, sixteen}},
         "differences (a.3bn / b.3bn):\n  0x3000-0x37FF     2048 bytes\n2048 bytes differ in 1 run\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "a.3bn", romblk_test::build_image(base));
        romblk_test::write_file(dir.path() / "b.3bn", romblk_test::build_image(c.other));
        // The file after --compare is the second in the report and the operand is the first, so
        // differences read "a.3bn / b.3bn" although b.3bn comes first on the command line.
        const auto run = romblk_test::run_dump(dir.path(), {"--compare", "b.3bn", "a.3bn"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string verdicts = "sound\nb.3bn: ";
        // The search starts after "b.3bn: ", which itself follows the first image's verdict, and
        // finds the end of the second summary line. What remains must be the second verdict and
        // the differences, with nothing between or after.
        const std::size_t after = run.out.find('\n', run.out.find(verdicts) + verdicts.size());
        ASSERT_NE(after, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(after + 1), "sound\n" + c.differences) << run.out;
        EXPECT_EQ(romblk_test::run_dump(dir.path(), {"-q", "--compare", "b.3bn", "a.3bn"}).status, c.status);
    }
}

// An image compared with itself through a link is the same; a problem in
// either image is status 1 whatever the memory; --chips marks each chip.
TEST(dump, compare_of_an_image_with_itself_problems_and_chips)
{
    const romblk_test::temp_dir dir;
    bytes rom(0x3000, 0x5A);
    std::vector<romblk_test::block> blocks;
    for (std::size_t at = 0; at < rom.size(); at += 256) {
        // All blocks have the same contents, so the three chips are alike and a change in one
        // can't be mistaken for a difference between chips.
        blocks.push_back({static_cast<std::uint16_t>(at), bytes(256, 0x5A)});
    }
    romblk_test::write_file(dir.path() / "a.3bn", romblk_test::build_image(blocks));
    fs::create_symlink("a.3bn", dir.path() / "link.3bn");
    const auto itself = romblk_test::run_dump(dir.path(), {"--compare", "link.3bn", "a.3bn"});
    EXPECT_EQ(itself.status, 0) << itself.err;
    EXPECT_TRUE(itself.out.ends_with("\nsame memory\n")) << itself.out;

    bytes broken = romblk_test::build_image(blocks);
    // This damages the stored checksum of block 1 and none of its data. The block is still loaded,
    // which is why the memory compares as the same while the status is 1.
    broken[7 + 4 + 256] ^= 1;
    romblk_test::write_file(dir.path() / "bad.3bn", broken);
    const auto problem = romblk_test::run_dump(dir.path(), {"--compare", "bad.3bn", "a.3bn"});
    EXPECT_EQ(problem.status, 1);
    EXPECT_NE(problem.out.find("bad.3bn: "), std::string::npos);
    EXPECT_NE(problem.out.find("1 problem:\n  offset 7: block 1 at 0x0000: checksum"), std::string::npos)
        << problem.out;
    EXPECT_TRUE(problem.out.ends_with("\nsame memory\n")) << problem.out;
    // IMAGE's problems count as OTHER's do, and so do those only the end
    // of each image shows.
    EXPECT_EQ(romblk_test::run_dump(dir.path(), {"--compare", "a.3bn", "bad.3bn"}).status, 1);
    EXPECT_EQ(romblk_test::run_dump(dir.path(), {"-q", "--compare", "a.3bn", "bad.3bn"}).status, 1);
    bytes unended = romblk_test::build_image(blocks);
    unended.resize(unended.size() - 3);
    romblk_test::write_file(dir.path() / "unended.3bn", unended);
    const auto cut = romblk_test::run_dump(dir.path(), {"--compare", "unended.3bn", "unended.3bn"});
    EXPECT_EQ(cut.status, 1);
    const std::string no_end = "1 problem:\n  offset " + std::to_string(unended.size()) + ": no end record\n";
    // The first and last places of the message differ only if it appears at least twice, once for
    // each image, although both names are the same file.
    EXPECT_NE(cut.out.find(no_end), cut.out.rfind(no_end)) << "both images' problem: " << cut.out;

    // Index 0x1800 / 256 = 24 is the block at 0x1800, so its byte 5 is address 0x1805, in the
    // second chip. build_image runs again afterwards and gives the changed block a matching
    // checksum, so the images differ in memory without a problem in either.
    blocks[0x1800 / 256].data[5] = 0;
    romblk_test::write_file(dir.path() / "patched.3bn", romblk_test::build_image(blocks));
    const auto chips = romblk_test::run_dump(dir.path(), {"-c", "--compare", "patched.3bn", "a.3bn"});
    EXPECT_EQ(chips.status, 1);
    for (const char* line : {"  0x0000-0x0FFF  ", "  0x1000-0x1FFF  ", "  0x2000-0x2FFF  ", "  0x0000-0x2FFF  "}) {
        const std::size_t at = chips.out.find(line);
        ASSERT_NE(at, std::string::npos) << line << chips.out;
        const std::string whole = chips.out.substr(at, chips.out.find('\n', at) - at);
        // Two of the four lines must say changed: the chip at 0x1000-0x1FFF and the whole range
        // that contains it.
        const bool changed = std::string(line) != "  0x0000-0x0FFF  " && std::string(line) != "  0x2000-0x2FFF  ";
        EXPECT_TRUE(whole.ends_with(changed ? "  changed" : "  same")) << whole;
    }
    EXPECT_NE(chips.out.find("  0x1805-0x1805        1 byte   5A / 00\n"), std::string::npos) << chips.out;
}

// A block that runs past 0xFFFF wraps to 0x0000 in the image; its HEX must
// say so to every reader, not only to romblk: python's intelhex places a
// record that crosses 0xFFFF at 0x10000 and above.
TEST(dump, hex_past_0xffff_is_placed_alike_by_another_reader)
{
    // The module is tried by importing it, since python may be installed without it. The path
    // check comes first, so nothing is run when python itself is missing.
    if (!romblk_test::on_path("/usr/bin/python3") ||
        romblk_test::run_in(".", {"/usr/bin/python3"}, {"-c", "import intelhex"}).status != 0) {
        GTEST_SKIP() << "python3-intelhex is not installed";
    }
    const romblk_test::temp_dir dir;
    // From 0xFFF8, 8 of the 40 bytes reach 0xFFFF and the other 32 belong at 0x0000-0x001F.
    const bytes data = romblk_test::rom_pattern(40);
    romblk_test::write_file(dir.path() / "wrap.3bn", romblk_test::build_image({{0xFFF8, data}}));
    ASSERT_EQ(romblk_test::run_dump(dir.path(), {"-q", "-x", "wrap.hex", "wrap.3bn"}).status, 0);
    const auto read = romblk_test::run_in(
        dir.path(), {"/usr/bin/python3"},
        {"-c", "from intelhex import IntelHex\nh = IntelHex('wrap.hex')\n"
               "print(hex(h.minaddr()), hex(h.maxaddr()), bytes(h.tobinarray(start=0xFFF8, size=8)).hex(), "
               "bytes(h.tobinarray(start=0, size=32)).hex())"});
    // Lower-case digits without separators, the form that hex() of python's bytes gives.
    const auto hex = [&data](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", data[i]);
            text += digits;
        }
        return text;
    };
    // The highest address shows the fault this guards against: a record crossing 0xFFFF would be
    // placed by that reader at 0x10000 and above, and the maximum would no longer be 0xffff.
    EXPECT_EQ(read.out, "0x0 0xffff " + hex(0, 8) + " " + hex(8, 40) + "\n") << read.err;
}

// A patched ROM: a block over an earlier one, and one that wraps past
// 0xFFFF. -x keeps both blocks; --memory-hex gives each address once, so
// that srec_cat and python's intelhex, which refuse -x's, read exactly the
// memory that -o gives, and romblk reads the same memory back.
TEST(dump, memory_hex_is_read_by_every_reader_as_the_memory_the_binary_holds)
{
    const romblk_test::temp_dir dir;
    const bytes rom = romblk_test::rom_pattern(0x200);
    const bytes low(rom.begin(), rom.begin() + 0x100);
    const bytes high(rom.begin() + 0x100, rom.end());
    // The three bytes at 0x0105 replace part of the block at 0x0100. Those at 0xFFFE land at
    // 0xFFFE, 0xFFFF and 0x0000, so the 9 also replaces the first byte of the ROM. Both kinds of
    // overlap make later blocks win.
    romblk_test::write_file(
        dir.path() / "patched.3bn",
        romblk_test::build_image(romblk_test::with_filler(
            {{0x0000, low}, {0x0100, high}, {0x0105, {0xAA, 0xBB, 0xCC}}, {0x4001, {1, 2}}, {0xFFFE, {7, 8, 9}}})));
    // The binary covers all 64 KiB with fill 0, so it shows the contents of every address and can
    // be compared byte for byte with what the other readers make of the HEX.
    ASSERT_EQ(romblk_test::run_dump(dir.path(), {"-q", "--memory-hex", "mem.hex", "-o", "mem.bin", "--to", "0xFFFF",
                                                 "--from", "0", "--fill", "0", "patched.3bn"})
                  .status,
              0);
    const auto whole = romblk_test::read_file(dir.path() / "mem.bin");
    ASSERT_TRUE(whole);
    // The filler that ends the image is left out, as -x leaves it out.
    auto expected = whole;
    // The other readers pad gaps with 0, so the filler's 0xFF bytes are cleared here to match a
    // HEX without them. The copy in whole keeps them for the run through romblk below.
    std::fill(expected->begin() + 0x3000, expected->begin() + 0x3800, std::uint8_t{0});
    // The outside readers are optional: where a tool is not installed its check is passed over,
    // and the round trip through romblk still runs.
    if (romblk_test::on_path("srec_cat")) {
        const auto srec = romblk_test::run_in(
            dir.path(), {"srec_cat"}, {"mem.hex", "-intel", "-fill", "0", "0", "0x10000", "-o", "srec.bin", "-binary"});
        EXPECT_EQ(srec.status, 0) << srec.err;
        EXPECT_EQ(romblk_test::read_file(dir.path() / "srec.bin"), expected);
    }
    if (romblk_test::on_path("/usr/bin/python3") &&
        romblk_test::run_in(".", {"/usr/bin/python3"}, {"-c", "import intelhex"}).status == 0) {
        const auto python = romblk_test::run_in(
            dir.path(), {"/usr/bin/python3"},
            {"-c", "from intelhex import IntelHex\nh = IntelHex('mem.hex')\n"
                   "open('py.bin', 'wb').write(bytes(h.tobinarray(start=0, size=0x10000, pad=0)))"});
        EXPECT_EQ(python.status, 0) << python.err;
        EXPECT_EQ(romblk_test::read_file(dir.path() / "py.bin"), expected);
    }
    // Through romblk, the same memory once more (the filler came back).
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"mem.hex"}).status, 0);
    ASSERT_EQ(romblk_test::run_dump(
                  dir.path(), {"-q", "-o", "again.bin", "--from", "0", "--to", "0xFFFF", "--fill", "0", "m1l2rom.3bn"})
                  .status,
              0);
    // The comparison is with whole and not with expected, because romblk adds the filler again to
    // the image it writes.
    EXPECT_EQ(romblk_test::read_file(dir.path() / "again.bin"), whole);
    // -x keeps the patch as a block of its own, which such readers refuse.
    ASSERT_EQ(romblk_test::run_dump(dir.path(), {"-q", "-x", "blocks.hex", "patched.3bn"}).status, 0);
    if (romblk_test::on_path("srec_cat")) {
        EXPECT_NE(
            romblk_test::run_in(dir.path(), {"srec_cat"}, {"blocks.hex", "-intel", "-o", "x.bin", "-binary"}).status,
            0);
    }
}

TEST(dump, hex_of_an_image_converts_back_to_the_same_image)
{
    for (const std::string& text : round_trip_texts()) {
        SCOPED_TRACE(text.substr(0, 60));
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "rom.hex", text);
        const auto first = romblk_test::run_romblk(dir.path(), {"rom.hex"});
        ASSERT_EQ(first.status, 0) << first.err;
        // The second conversion writes m1l2rom.3bn again, so the first image is moved aside to
        // have both for the comparison at the end.
        fs::rename(dir.path() / "m1l2rom.3bn", dir.path() / "first.3bn");
        const auto dumped = romblk_test::run_dump(dir.path(), {"-q", "-x", "back.hex", "first.3bn"});
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        const auto back = romblk_test::read_file(dir.path() / "back.hex");
        ASSERT_TRUE(back);
        const std::string back_text(back->begin(), back->end());
        EXPECT_TRUE(back_text.ends_with(":00000001FF\r\n"));
        // The newline in front matters: the input that is itself 0xFF from 0x3000 starts its HEX
        // with data at that address, and a record at the very start of the text is not matched.
        EXPECT_EQ(back_text.find("\n:10300000FFFFFFFF"), std::string::npos) << "the filler is left out";
        const auto again = romblk_test::run_romblk(dir.path(), {"back.hex"});
        // Bytes the HEX places under the filler are named, and nothing else is said.
        for (std::size_t at = 0; at < again.err.size(); at = again.err.find('\n', at) + 1) {
            // 32 is the length of the expected beginning, up to the 0 that opens the address, so a
            // line is accepted whatever range it names.
            EXPECT_TRUE(again.err.compare(at, 32, "warning: the ROM filler covers 0") == 0) << again.err;
        }
        EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), romblk_test::read_file(dir.path() / "first.3bn"));
    }
}

TEST(dump, binary_of_the_sample_holds_its_bytes_and_the_filler)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    // The expected bytes come from the reference reading of the HEX and not from the image, so an
    // error made alike by the converter and the dump would still show.
    const auto memory = memory_of(sample_text());
    struct binary_case {
        std::vector<std::string> args;
        std::string file;
        std::size_t first;
        std::size_t last;
        std::uint8_t fill;
    };
    // The table also covers the ways to give a value: as the next word, after an equals sign, or
    // joined to the short option, and addresses in decimal or hexadecimal. Without --from and --to
    // the binary of the sample runs from 0x0000 to 0x37FF.
    const binary_case cases[] = {
        {{"-o", "rom.bin"}, "rom.bin", 0x0000, 0x37FF, 0xFF},
        {{"-o", "level2.rom", "--to", "0x2FFF"}, "level2.rom", 0x0000, 0x2FFF, 0xFF},
        {{"--binary=part.bin", "--from=12000", "--to=0x4000", "--fill=0"}, "part.bin", 12000, 0x4000, 0x00},
        {{"-orest.bin", "--from", "0x37F0", "--fill", "0x5A"}, "rest.bin", 0x37F0, 0x37FF, 0x5A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = romblk_test::run_dump(dir.path(), c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        bytes expected;
        for (std::size_t a = c.first; a <= c.last; ++a) {
            // The last address is included, so part.bin has 0x4000 - 12000 + 1 = 4385 bytes: 288
            // of data up to 0x2FFF, 2048 of filler and 2049 of the fill byte. The filler stays
            // 0xFF whatever --fill says, as it is loaded data.
            expected.push_back(a >= 0x3000 && a < 0x3800 ? 0xFF : a < 0x3000 ? memory[a] : c.fill);
        }
        EXPECT_EQ(romblk_test::read_file(dir.path() / c.file), expected);
    }
}

TEST(dump, reads_standard_input_and_writes_standard_output)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    romblk_test::run_setup from_image;
    from_image.input = dir.path() / "m1l2rom.3bn";
    const auto report = romblk_test::run_dump(dir.path(), {"-"}, from_image);
    // The report is the usual one with "standard input" in place of the file name, so the sample's
    // text is taken from its first colon on.
    EXPECT_EQ(report.out, "standard input" + sample_report.substr(sample_report.find(':')));
    const auto hex = romblk_test::run_dump(dir.path(), {"-x", "-"});
    EXPECT_EQ(hex.status, 0);
    EXPECT_TRUE(hex.out.starts_with(":10000000")) << "the HEX alone, no report";
    EXPECT_TRUE(hex.out.ends_with(":00000001FF\r\n"));
    // --to names the last address written, so 0 to 15 gives 16 bytes.
    const auto binary = romblk_test::run_dump(dir.path(), {"-o-", "--to", "15"});
    EXPECT_EQ(binary.out.size(), 16U);
}

// A command line the program must refuse and the exact message. No image is prepared for these:
// the options alone have to settle the matter.
struct usage_case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

// Usage errors end with this line, while trouble with files does not. It and not_printed must be
// defined before the table below, which copies them while it is initialised.
const std::string try_help = "Try 'romblk-dump --help' for more information.\n";

const std::string not_printed = "romblk-dump: -b, -m and -c show in the report, which is not printed when -x, -o or "
                                "--memory-hex writes to standard output\n";

// In -bz the first letter is a good option, so the message names just z. An abbreviation is
// accepted if one option fits: --f could be --from or --fill, and --fr is --from, whose value is
// then found bad. The cases with /dev/null expect status 2, whereas an empty image that was
// actually read would give 1.
const usage_case usage_cases[] = {
    {"unknown_long", {"--colour"}, "romblk-dump: unknown option --colour\n" + try_help},
    {"unknown_short", {"-bz"}, "romblk-dump: unknown option -z\n" + try_help},
    {"missing_value", {"--hex"}, "romblk-dump: option --hex needs a value\n" + try_help},
    {"missing_short_value", {"-o"}, "romblk-dump: option -o needs a value\n" + try_help},
    {"value_not_wanted", {"--quiet=yes"}, "romblk-dump: option --quiet takes no value\n" + try_help},
    {"address_too_large",
     {"-o", "x", "--to", "0x10000"},
     "romblk-dump: bad address 0x10000 (0 to 0xFFFF)\n" + try_help},
    {"address_not_a_number",
     {"-o", "x", "--from", "3000h"},
     "romblk-dump: bad address 3000h (0 to 0xFFFF)\n" + try_help},
    {"fill_too_large", {"--fill", "256"}, "romblk-dump: bad fill byte 256 (0 to 0xFF)\n" + try_help},
    {"from_above_to", {"--from", "2", "--to", "1"}, "romblk-dump: --from 0x0002 is above --to 0x0001\n" + try_help},
    {"two_images", {"a.3bn", "b.3bn"}, "romblk-dump: extra operand b.3bn\n" + try_help},
    {"an_ambiguous_abbreviation",
     {"--f"},
     "romblk-dump: option '--f' is ambiguous; possibilities: '--from' '--fill'\n" + try_help},
    {"an_ambiguous_abbreviation_with_a_value",
     {"--f=1"},
     "romblk-dump: option '--f' is ambiguous; possibilities: '--from' '--fill'\n" + try_help},
    {"an_unambiguous_abbreviation_of_a_bad_value",
     {"--fr=0x1G"},
     "romblk-dump: bad address 0x1G (0 to 0xFFFF)\n" + try_help},
    {"both_on_standard_output",
     {"-x", "-", "-o", "-"},
     "romblk-dump: -x and -o cannot both write to standard output\n" + try_help},
    {"chips_with_no_report_to_show_them", {"-c", "-x", "-", "/dev/null"}, not_printed + try_help},
    {"blocks_with_no_report_to_show_them", {"-b", "-o", "-", "/dev/null"}, not_printed + try_help},
    {"a_map_with_no_report_to_show_it", {"-m", "--memory-hex", "-", "/dev/null"}, not_printed + try_help},
    {"an_unknown_machine",
     {"--mame", "roms", "--machine", "coco"},
     "romblk-dump: unknown machine coco (known: eg3003, ht108064, ht1080z, ht1080z2, radionic, sys80, sys80p, trs80, "
     "trs80l2)\n" +
         try_help},
};

class usage : public testing::TestWithParam<usage_case> {};

TEST_P(usage, is_trouble_with_a_hint)
{
    const romblk_test::temp_dir dir;
    const auto run = romblk_test::run_dump(dir.path(), GetParam().args);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    // Some cases name an output file x or a folder roms, so this shows that the refusal came
    // before anything was created.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(dump, usage, testing::ValuesIn(usage_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(dump, help_and_version_go_to_standard_output)
{
    const romblk_test::temp_dir dir;
    const auto help = romblk_test::run_dump(dir.path(), {"--help"});
    EXPECT_TRUE(help.out.starts_with("Usage: romblk-dump [OPTION]... [IMAGE]\n"));
    // The help is walked line by line; end is the position of the newline, so the length checked
    // leaves it out.
    for (std::size_t at = 0, end = 0; at < help.out.size(); at = end + 1) {
        end = help.out.find('\n', at);
        EXPECT_LE(end - at, 80U) << "fits a terminal: " << help.out.substr(at, end - at);
    }
    EXPECT_EQ(help.status, 0);
    // --vers is short for --version, so this checks an abbreviation as well as the output.
    const auto version = romblk_test::run_dump(dir.path(), {"--vers"});
    EXPECT_EQ(version.out, "romblk-dump (romblk) " ROMBLK_VERSION "\n");
    EXPECT_EQ(version.status, 0);
}

TEST(dump, options_and_names_as_gnu_reads_them)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    // The image gets a name that is also an option, so it can be reached only if -- ends the
    // options.
    fs::rename(dir.path() / "m1l2rom.3bn", dir.path() / "-b");
    // After --, a name that looks like an option is the image.
    const auto run = romblk_test::run_dump(dir.path(), {"-q", "--", "-b"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Three options share one dash, and the value of -x follows its letter directly. With -q among
    // them the output is empty although -b and -m ask for more, and the HEX file is still written.
    const auto bundled = romblk_test::run_dump(dir.path(), {"-bmq", "-xout.hex", "--", "-b"});
    EXPECT_EQ(bundled.out, "");
    EXPECT_TRUE(fs::exists(dir.path() / "out.hex"));
}

// A command line that is well formed but fails on a file; the expected text therefore has no hint
// about --help.
struct trouble_case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

const trouble_case trouble_cases[] = {
    {"missing_image", {"missing.3bn"}, "romblk-dump: can't open missing.3bn for reading: No such file or directory\n"},
    {"image_a_directory", {"folder"}, "romblk-dump: can't open folder for reading: Is a directory\n"},
    {"no_default_image_here", {"-b"}, "romblk-dump: can't open m1l2rom.3bn for reading: No such file or directory\n"},
    {"hex_into_a_missing_folder",
     {"-x", "nowhere/out.hex", "image.3bn"},
     "romblk-dump: can't open nowhere/out.hex for writing: No such file or directory\n"},
    {"hex_over_the_image",
     {"-x", "image.3bn", "image.3bn"},
     "romblk-dump: image.3bn is the image being read; not writing it.\n"},
    {"binary_over_the_image_through_a_link",
     {"-o", "link.3bn", "image.3bn"},
     "romblk-dump: link.3bn is the image being read; not writing it.\n"},
};

class trouble : public testing::TestWithParam<trouble_case> {};

TEST_P(trouble, gives_status_2_and_leaves_the_image)
{
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    // Moving the image away from its default name is what makes the case without an operand fail:
    // no m1l2rom.3bn is left to find.
    fs::rename(dir.path() / "m1l2rom.3bn", dir.path() / "image.3bn");
    fs::create_directory(dir.path() / "folder");
    // The link has another name but leads to the same file, so the refusal can't rest on comparing
    // names.
    fs::create_symlink("image.3bn", dir.path() / "link.3bn");
    const auto before = romblk_test::read_file(dir.path() / "image.3bn");
    const auto run = romblk_test::run_dump(dir.path(), GetParam().args);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
    // The two cases that aim an output at the image are the reason for this check: opening it for
    // writing would already have emptied it.
    EXPECT_EQ(romblk_test::read_file(dir.path() / "image.3bn"), before);
}

INSTANTIATE_TEST_SUITE_P(dump, trouble, testing::ValuesIn(trouble_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(dump, a_full_disk_is_trouble_never_success)
{
    if (romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "/dev/full is Linux's";
    }
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    // /dev/full opens normally and fails each write for lack of space, so the error appears only
    // once bytes are flushed. The last case adds -q, which must not hide it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-x", "/dev/full"}, {"-o", "/dev/full"}, {"-q", "-x", "/dev/full"}}) {
        const auto run = romblk_test::run_dump(dir.path(), args);
        EXPECT_EQ(run.err, "romblk-dump: write error on /dev/full: No space left on device\n");
        EXPECT_EQ(run.status, 2);
    }
    romblk_test::run_setup full;
    full.output = "/dev/full";
    // Here standard output itself is full, tried with the plain report, with HEX in its place and
    // with the longer report of -b and -m.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-x", "-"}, {"-bm"}}) {
        const auto run = romblk_test::run_dump(dir.path(), args, full);
        EXPECT_EQ(run.err, "romblk-dump: write error on standard output: No space left on device\n");
        EXPECT_EQ(run.status, 2);
    }
}

TEST(dump, closed_standard_streams_never_take_a_file)
{
    // A newly opened file gets the lowest free descriptor, so with 1 closed an output file could
    // become standard output and receive the report. That can be tested only when the program is
    // started directly.
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "closed descriptors would go to the program it runs under, or to wine";
    }
    const romblk_test::temp_dir dir;
    convert_sample(dir);
    // With standard output closed, the report that cannot be written is
    // trouble, and a run in trouble leaves the HEX file as it was: missing.
    const auto run = romblk_test::run_dump(dir.path(), {"-x", "out.hex"}, romblk_test::with_closed({1}));
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "out.hex"));
    // With -q there is no report to write, so the same closed output is no obstacle. The HEX file
    // must then be complete, down to its end record, and hold nothing else at its end.
    const auto quiet = romblk_test::run_dump(dir.path(), {"-q", "-x", "out.hex"}, romblk_test::with_closed({1}));
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    const auto text = romblk_test::read_file(dir.path() / "out.hex");
    ASSERT_TRUE(text);
    EXPECT_TRUE(std::string(text->begin(), text->end()).ends_with(":00000001FF\r\n"));
    // With standard input closed, "-" names no image.
    const auto closed_input = romblk_test::run_dump(dir.path(), {"-q", "/dev/stdin"}, romblk_test::with_closed({0}));
    EXPECT_EQ(closed_input.err, "romblk-dump: can't open /dev/stdin for reading: Is a directory\n");
    EXPECT_EQ(closed_input.status, 2);
}

TEST(dump, a_million_ranges_in_fixed_memory)
{
    // Each block a range of its own, all over the address space again and
    // again: the load map keeps only the ranges that still own an address.
    // Written a block at a time: a forked child's peak counts the test's own memory.
    const romblk_test::temp_dir dir;
    {
        // The stream lives in a scope of its own, so it is flushed and closed before the program
        // reads the file.
        std::ofstream out(dir.path() / "scattered.3bn", std::ios::binary);
        // The lengths are given because the end record written below contains zero bytes, at which
        // a plain string would stop. The escape \x55 ends before M, which is no hexadecimal digit.
        out.write("\x55M1L2RM", 7);
        for (std::size_t i = 0; i < 1000000; ++i) {
            const bytes one =
                romblk_test::build_blocks({{static_cast<std::uint16_t>(i * 3), {static_cast<std::uint8_t>(i)}}});
            out.write(reinterpret_cast<const char*>(one.data()), static_cast<std::streamsize>(one.size()));
        }
        out.write("\x78\x00\x00", 3);
    }
    romblk_test::run_setup discard;
    // The report is thrown away: this test is about the status and the memory used.
    discard.output = "/dev/null";
    const auto run = romblk_test::run_dump(dir.path(), {"scattered.3bn"}, discard);
    EXPECT_EQ(run.status, 0) << run.err;
    // The peak is compared only where the measured process is the program itself, as a wrapper's
    // own memory would count too.
    if (romblk_test::peak_memory_is_romblks()) {
        EXPECT_LT(run.max_rss_kib, 8192) << "peak resident size in KiB";
    }
}

TEST(dump, reads_a_large_image_in_fixed_memory)
{
    const romblk_test::temp_dir dir;
    // 4 MiB of records over and over the address space, as one range.
    romblk_test::write_file(
        dir.path() / "big.hex",
        romblk_test::repeat(romblk_test::hex_file(romblk_test::rom_pattern(0x10000), 0, 255, "\n"), 64));
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"big.hex"}).status, 0);
    // The block list, the map and both output files are asked for together, so the memory limit
    // below covers them all at once.
    const auto run = romblk_test::run_dump(dir.path(), {"-bm", "-x", "big-again.hex", "-o", "big.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The 64 passes over 64 KiB follow on from each other and form one range of 4 MiB, for which
    // first and last addresses alone would mislead; the load map has to add this line.
    EXPECT_NE(run.out.find("\n      longer than 64 KiB: it wraps past 0xFFFF over its own bytes\n"), std::string::npos);
    if (romblk_test::peak_memory_is_romblks()) {
        EXPECT_LT(run.max_rss_kib, 8192) << "peak resident size in KiB";
    }
    // The HEX of the long image must be acceptable to romblk in turn, which is checked by its
    // status.
    const auto again = romblk_test::run_romblk(dir.path(), {"big-again.hex"});
    EXPECT_EQ(again.status, 0);
}

} // namespace
