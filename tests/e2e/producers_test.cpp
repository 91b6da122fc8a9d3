// SPDX-License-Identifier: MIT
// HEX files made by general tools the way users make them, converted by the
// built program and read back by an independent reader of the image.

#include "image_format.h"
#include "intel_hex.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using romblk_test::bytes;

// Lets outside tools turn a known binary into rom.hex, runs romblk on it and checks that the image
// holds the same bytes plus the filler. A table lists the tool commands; one parameterized test
// prepares the inputs, runs the commands in order and hands the result to expect_image_holds,
// which the assembler and bad-checksum tests share. Tests whose tools are not installed are
// skipped. The ROM size matters to that check: 0x3000 bytes from address 0 end exactly where the
// filler begins, so the two never overlap.
constexpr std::size_t rom_size = 0x3000;

using command = std::vector<std::string>;

struct producer_case {
    const char* name;
    // Run in order in the work directory; they read rom.bin (and lo.bin,
    // hi.bin, its two halves) and leave rom.hex.
    std::vector<command> commands;
    // Reverse the order of the records before the end-of-file record.
    bool descending = false;
};

void PrintTo(const producer_case& c, std::ostream* os)
{
    *os << c.name;
}

// A full path, not a bare name; tools_missing also compares against it to decide whether the
// intelhex package must be probed.
const char* const python = "/usr/bin/python3";
// The first argument, "start", adds a start address record, and another word leaves it out. The
// second is the number of data bytes per record.
const std::string intelhex_write = "import sys\n"
                                   "from intelhex import IntelHex\n"
                                   "ih = IntelHex()\n"
                                   "ih.loadbin('rom.bin', offset=0)\n"
                                   "if sys.argv[1] == 'start':\n"
                                   "    ih.start_addr = {'CS': 0x0000, 'IP': 0x1234}\n"
                                   "ih.write_hex_file('rom.hex', byte_count=int(sys.argv[2]))\n";
// The halves meet at 0x1800 without overlap. With overlap='error' a clash would raise an
// exception, and the failing exit status would stop the test.
const std::string intelhex_merge = "from intelhex import IntelHex\n"
                                   "lo = IntelHex(); lo.loadbin('lo.bin', offset=0)\n"
                                   "hi = IntelHex(); hi.loadbin('hi.bin', offset=0x1800)\n"
                                   "lo.merge(hi, overlap='error')\n"
                                   "lo.write_hex_file('rom.hex')\n";

// The rows vary what producers differ in: record length, line ends, address record style, start
// address records, merged inputs and record order. The Python rows copy the script strings, so
// those must be defined above this table.
const producer_case producer_cases[] = {
    {"srec_cat_intel", {{"srec_cat", "rom.bin", "-binary", "-o", "rom.hex", "-intel"}}},
    {"srec_cat_crlf_16_bytes", {{"srec_cat", "rom.bin", "-binary", "-o", "rom.hex", "-intel", "-crlf", "-obs=16"}}},
    {"srec_cat_start_address",
     {{"srec_cat", "rom.bin", "-binary", "-execution-start-address=0x1234", "-o", "rom.hex", "-intel"}}},
    {"srec_cat_segment_addresses",
     {{"srec_cat", "rom.bin", "-binary", "-o", "rom.hex", "-intel", "-address-length=3"}}},
    {"srec_cat_merged_halves",
     {{"srec_cat", "lo.bin", "-binary", "hi.bin", "-binary", "-offset", "0x1800", "-o", "rom.hex", "-intel"}}},
    {"objcopy", {{"objcopy", "-I", "binary", "-O", "ihex", "rom.bin", "rom.hex"}}},
    {"objcopy_start_address",
     {{"objcopy", "-I", "binary", "-O", "ihex", "--set-start", "0x1234", "rom.bin", "rom.hex"}}},
    {"objcopy_descending_order", {{"objcopy", "-I", "binary", "-O", "ihex", "rom.bin", "rom.hex"}}, true},
    {"intelhex_start_address", {{python, "-c", intelhex_write, "start", "16"}}},
    {"intelhex_32_bytes", {{python, "-c", intelhex_write, "none", "32"}}},
    {"intelhex_merged", {{python, "-c", intelhex_merge}}},
};

// Skips the test unless every tool the commands need is there.
bool tools_missing(const std::vector<command>& commands)
{
    for (const auto& c : commands) {
        if (!romblk_test::on_path(c.front())) {
            return true;
        }
        // Having the interpreter is not enough, since intelhex is a separate package; a trial
        // import that exits with a nonzero status counts as a missing tool.
        if (c.front() == python &&
            romblk_test::run_in(fs::current_path(), {python, "-c", "import intelhex"}, {}).status != 0) {
            return true;
        }
    }
    return false;
}

// A file that cannot be read comes back as an empty string, which reverse_records then rejects.
std::string slurp(const fs::path& file)
{
    const bytes b = romblk_test::read_file(file).value_or(bytes{});
    return {b.begin(), b.end()};
}

// Records A, B, C and the end record become C, B, A and the end record. An extended address record
// applies to the data records after it, so moving one this way could change where data belongs.
void reverse_records(const fs::path& file)
{
    std::vector<std::string> lines;
    std::istringstream in(slurp(file));
    for (std::string line; std::getline(in, line);) {
        // getline removes only the newline, so a carriage return stays in the line and CRLF files
        // keep their line ends.
        lines.push_back(line + "\n");
    }
    // This must come before the reversal, because end() - 1 is not valid on an empty vector.
    ASSERT_FALSE(lines.empty());
    std::reverse(lines.begin(), lines.end() - 1);
    std::string text;
    for (const auto& line : lines) {
        text += line;
    }
    romblk_test::write_file(file, text);
}

// Converts rom.hex in dir and checks the image against rom.
void expect_image_holds(const fs::path& dir, const bytes& rom, std::uint16_t origin, const std::string& err = "")
{
    const auto run = romblk_test::run_romblk(dir, {"rom.hex"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, err);
    const auto image = romblk_test::read_file(dir / "m1l2rom.3bn");
    ASSERT_TRUE(image.has_value());
    const auto parsed = romblk_test::parse_image(*image);
    ASSERT_EQ(parsed.error, "");
    // Every ROM and filler address is written exactly once, and no other.
    std::vector<int> writes(0x10000, 0);
    for (const auto& b : parsed.blocks) {
        for (std::size_t i = 0; i < b.data.size(); ++i) {
            // Counting writes finds duplicates that the loaded memory would hide, as it keeps just
            // the last value. The mask wraps a block that runs past 0xFFFF back to 0, as load
            // does.
            ++writes[(b.address + i) & 0xFFFFU];
        }
    }
    for (std::size_t address = 0; address < writes.size(); ++address) {
        const bool in_rom = address >= origin && address < origin + rom.size();
        const bool in_filler = address >= 0x3000 && address < 0x3800;
        // For a 0x3000-byte ROM at origin 0, the count must be 1 from 0x0000 to 0x37FF and 0 from
        // 0x3800 up. ASSERT stops at the first wrong address, so one shifted block does not print
        // thousands of failures.
        ASSERT_EQ(writes[address], in_rom || in_filler ? 1 : 0) << "address " << address;
    }
    const auto memory = romblk_test::load(parsed.blocks);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), memory.begin() + origin)) << "ROM bytes differ";
    // load starts from zeros here, so an address that was never written cannot pass as filler.
    EXPECT_TRUE(std::all_of(memory.begin() + 0x3000, memory.begin() + 0x3800, [](auto v) { return v == 0xFF; }))
        << "filler missing";
}

class producers : public testing::TestWithParam<producer_case> {};

TEST_P(producers, image_holds_the_source_binary)
{
    const auto& c = GetParam();
    if (tools_missing(c.commands)) {
        GTEST_SKIP() << "producer not installed: " << c.commands.front().front();
    }
    const romblk_test::temp_dir dir;
    const bytes rom = romblk_test::rom_pattern(rom_size);
    romblk_test::write_file(dir.path() / "rom.bin", rom);
    // 0x1800 is half of rom_size and must agree with the offsets given to srec_cat and intelhex
    // for hi.bin.
    romblk_test::write_file(dir.path() / "lo.bin", bytes(rom.begin(), rom.begin() + 0x1800));
    romblk_test::write_file(dir.path() / "hi.bin", bytes(rom.begin() + 0x1800, rom.end()));
    for (const auto& step : c.commands) {
        const auto made = romblk_test::run_in(dir.path(), step, {});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    if (c.descending) {
        // The end record has to stay last, so only the records before it change places.
        reverse_records(dir.path() / "rom.hex");
    }
    expect_image_holds(dir.path(), rom, 0x0000);
}

INSTANTIATE_TEST_SUITE_P(romblk, producers, testing::ValuesIn(producer_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(producer_assembler, pasmo_hex_matches_its_binary)
{
    if (!romblk_test::on_path("pasmo")) {
        GTEST_SKIP() << "pasmo not installed";
    }
    const romblk_test::temp_dir dir;
    fs::copy_file(fs::path(ROMBLK_TEST_DATA) / "hello.asm", dir.path() / "hello.asm");
    ASSERT_EQ(romblk_test::run_in(dir.path(), {"pasmo", "--hex", "hello.asm", "rom.hex"}, {}).status, 0);
    // The same source is assembled a second time as a raw binary, which serves as the reference
    // for the HEX output.
    ASSERT_EQ(romblk_test::run_in(dir.path(), {"pasmo", "hello.asm", "hello.bin"}, {}).status, 0);
    const bytes program = romblk_test::read_file(dir.path() / "hello.bin").value();
    // Guards against a nearly empty program, for which the comparison below would prove little.
    ASSERT_GT(program.size(), 40U);
    expect_image_holds(dir.path(), program, 0x0000);
}

TEST(producer_broken, one_bad_checksum_gives_one_warning_with_its_record_number)
{
    if (!romblk_test::on_path("srec_cat")) {
        GTEST_SKIP() << "srec_cat not installed";
    }
    const romblk_test::temp_dir dir;
    const bytes rom = romblk_test::rom_pattern(rom_size);
    romblk_test::write_file(dir.path() / "rom.bin", rom);
    ASSERT_EQ(romblk_test::run_in(dir.path(), {"srec_cat", "rom.bin", "-binary", "-o", "rom.hex", "-intel"}, {}).status,
              0);
    // Record 10 is the tenth line: the file starts with its address record.
    std::string text = slurp(dir.path() / "rom.hex");
    std::size_t at = 0;
    for (int line = 0; line < 10; ++line) {
        at = text.find('\n', at) + 1;
    }
    // Going back from there, at - 1 is the newline and at - 2 and at - 3 are the two checksum
    // digits, so this is the high one.
    const std::size_t checksum_at = at - 3;
    // The replacement always differs from the old digit and is still a hex digit, so the record
    // has a wrong checksum and not a malformed character.
    text[checksum_at] = text[checksum_at] == '0' ? '1' : '0';
    romblk_test::write_file(dir.path() / "rom.hex", text);
    // The full ROM is still expected: romblk keeps the data of the record it warns about.
    expect_image_holds(dir.path(), rom, 0x0000, "warning: checksum error on line 10\n");
}

} // namespace
