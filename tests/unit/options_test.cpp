// SPDX-License-Identifier: MIT
// romblk-dump's command line as plain data, and its numbers.
#include "options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Every text is parsed against the largest value in its own row, and an empty value means that the
// parser must refuse the text rather than clamp or cut it.
TEST(options, numbers_in_hex_after_0x_else_decimal)
{
    struct number_case {
        const char* text;
        unsigned largest;
        std::optional<unsigned> value;
    };
    // The odd characters are the ASCII neighbours of the digits: / and : sit on either side of 0
    // to 9, @ just before A and ` just before a, so a range check that is off by one lets them in.
    // 012 is 12, since a leading zero does not mean octal. The limit is inclusive: 65535 passes
    // under 0xFFFF and 65536 does not. Signs are refused, after 0x too, and 99999999999 does not
    // fit in 32 bits.
    const number_case cases[] = {
        {"9", 0xFFFF, 9},        {"012", 0xFFFF, 12},      {"0x5", 0xFFFF, 5},    {"0X1F", 0xFFFF, 0x1F},
        {"0x", 0xFFFF, {}},      {"0xg", 0xFFFF, {}},      {"0x@", 0xFFFF, {}},   {"0x`", 0xFFFF, {}},
        {"1x5", 0xFFFF, {}},     {"1/", 0xFFFF, {}},       {"1:", 0xFFFF, {}},    {"a", 0xFFFF, {}},
        {"A", 0xFFFF, {}},       {"0xa", 0xFFFF, 0xA},     {"0xf", 0xFFFF, 0xF},  {"0xA", 0xFFFF, 0xA},
        {"0xF", 0xFFFF, 0xF},    {"65535", 0xFFFF, 65535}, {"65536", 0xFFFF, {}}, {"0xFFFF", 0xFFFF, 0xFFFF},
        {"0x10000", 0xFFFF, {}}, {"255", 0xFF, 255},       {"256", 0xFF, {}},     {"", 0xFFFF, {}},
        {"-1", 0xFFFF, {}},      {"+1", 0xFFFF, {}},       {"0x-1", 0xFFFF, {}},  {"99999999999", 0xFFFF, {}},
    };
    for (const auto& c : cases) {
        // The quotes keep the empty text visible in a failure message.
        EXPECT_EQ(romblk::dump::parse_number(c.text, c.largest), c.value) << '"' << c.text << '"';
    }
}

// Both members of an argument get the same word, so the shown text compared below is what the
// command line held.
std::vector<romblk::host::argument> args_of(const std::vector<std::string>& words)
{
    std::vector<romblk::host::argument> args;
    for (const auto& word : words) {
        args.push_back({word, word});
    }
    return args;
}

TEST(options, command_lines_as_gnu_reads_them)
{
    // A row expects either an error or a check, the accepted options put back together as one
    // short text. With an error set, check is not looked at.
    struct line_case {
        std::vector<std::string> words;
        std::string error;
        std::string check;
    };
    // A long name may be cut to any unambiguous beginning: --hel can only be --help, while --he
    // also fits --hex. A full name wins over a longer one, so --compare is not ambiguous beside
    // --compare-rom. In a cluster such as -bmx the last letter takes the next word as its value. A
    // lone - is shown as standard input or standard output, depending on the option, and after --
    // the word -b is an operand.
    const line_case cases[] = {
        // Which outputs are standard output is the run's to decide, once
        // it has looked at each.
        {{"-x", "-", "-o", "-", "--version"}, "", "v x=standard output o=standard output"},
        {{"--bogus", "--blocks"}, "romblk-dump: unknown option --bogus\n", ""},
        {{"-zb"}, "romblk-dump: unknown option -z\n", ""},
        {{"--blocks", "--map", "--quiet", "--help", "--version"}, "", "bmqhv"},
        {{"--hex", "a.hex", "--binary", "b.bin", "--from", "1", "--to", "2", "--fill", "3"},
         "",
         "x=a.hex o=b.bin 1-2/3"},
        {{"--hex=a.hex", "--binary=b.bin", "--from=0x10", "--to=0x20", "--fill=0"}, "", "x=a.hex o=b.bin 16-32/0"},
        {{"-xa.hex", "-ob.bin"}, "", "x=a.hex o=b.bin"},
        {{"-bmx", "a.hex", "img"}, "", "bm x=a.hex img"},
        {{"--bl", "--map", "--q", "--hel", "--v"}, "", "bmqhv"},
        {{"--ma"}, "romblk-dump: option '--ma' is ambiguous; possibilities: '--map' '--mame' '--machine'\n", ""},
        {{"--mame", "roms"}, "", "mame=roms/trs80l2"},
        {{"--mame=roms", "--mach", "sys80"}, "", "mame=roms/sys80"},
        {{"--machine", "trs80m3", "--mame", "r"},
         "romblk-dump: unknown machine trs80m3 (known: eg3003, ht108064, ht1080z, ht1080z2, radionic, sys80, sys80p, "
         "trs80, trs80l2)\n",
         ""},
        {{"--machine", "sys80"},
         "romblk-dump: --machine names the chip files of --mame or --compare-rom, and neither is given\n",
         ""},
        {{"--mame", "-"}, "romblk-dump: --mame writes files into a folder, not to standard output\n", ""},
        {{"--compare-rom=roms", "--machine=radionic", "img"}, "", "rom=roms/radionic img"},
        {{"--compare-rom", "a.rom", "-x", "b"},
         "romblk-dump: --compare-rom makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not go "
         "with it\n",
         ""},
        {{"--compare", "a", "--mame", "r"},
         "romblk-dump: --compare makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not go "
         "with it\n",
         ""},
        {{"--chips", "-c"}, "", "c"},
        {{"--compare=img", "-"}, "", "cmp=img standard input"},
        {{"--compare=-", "img"}, "", "cmp=standard input img"},
        {{"-m", "--compare=img"},
         "romblk-dump: --compare makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not go "
         "with it\n",
         ""},
        {{"-x", "o.hex", "--compare=img"},
         "romblk-dump: --compare makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not go "
         "with it\n",
         ""},
        {{"--compare=img", "-o", "o.bin"},
         "romblk-dump: --compare makes a report of its own; -b, -m, -x, -o, --memory-hex and --mame do not go "
         "with it\n",
         ""},
        {{"--compare", "a", "--compare-rom", "b"}, "romblk-dump: --compare and --compare-rom do not go together\n", ""},
        {{"--compare-rom", "-", "-"}, "romblk-dump: IMAGE and --compare-rom cannot both read standard input\n", ""},
        {{"--he"}, "romblk-dump: option '--he' is ambiguous; possibilities: '--hex' '--help'\n", ""},
        {{"--f"}, "romblk-dump: option '--f' is ambiguous; possibilities: '--from' '--fill'\n", ""},
        {{"--from=0xFFFF", "--to", "65535", "--fill", "255"}, "", "65535-65535"},
        {{"--from", "1", "--to", "1"}, "", "1-1"},
        {{"--fi=9"}, "", "/9"},
        {{"--", "-b"}, "", "-b"},
        {{"-", "x"}, "romblk-dump: extra operand x\n", ""},
        {{"-q", "--blocks=1"}, "romblk-dump: option --blocks takes no value\n", ""},
        {{"--to"}, "romblk-dump: option --to needs a value\n", ""},
        {{"--from", "0x20", "--to", "0x1F"}, "romblk-dump: --from 0x0020 is above --to 0x001F\n", ""},
    };
    for (const auto& c : cases) {
        // The expectations below do not stop the loop, so the trace tells which command line a
        // failure belongs to.
        SCOPED_TRACE(testing::PrintToString(c.words));
        const auto parsed = romblk::dump::parse_options(args_of(c.words));
        EXPECT_EQ(parsed.error, c.error);
        // The chosen options are compared only where the row expects success.
        if (!c.error.empty()) {
            continue;
        }
        const auto& o = parsed.chosen;
        // The letters come in this fixed order, not in that of the command line: --version typed
        // last still puts v first in the check.
        std::string seen;
        seen += o.blocks ? "b" : "";
        seen += o.map ? "m" : "";
        seen += o.chips ? "c" : "";
        seen += o.quiet ? "q" : "";
        seen += o.help ? "h" : "";
        seen += o.version ? "v" : "";
        std::vector<std::string> parts;
        if (!seen.empty()) {
            parts.push_back(seen);
        }
        if (o.hex_file) {
            parts.push_back(std::string("x=").append(o.hex_file->shown));
        }
        if (o.binary_file) {
            parts.push_back(std::string("o=").append(o.binary_file->shown));
        }
        if (o.compare) {
            parts.push_back("cmp=" + o.compare->shown);
        }
        // The machine is seen only beside the folder it applies to. Rows without --machine expect
        // the default, as in mame=roms/trs80l2.
        if (o.mame_folder) {
            parts.push_back("mame=" + o.mame_folder->shown + "/" + o.machine);
        }
        if (o.compare_rom) {
            parts.push_back("rom=" + o.compare_rom->shown + "/" + o.machine);
        }
        // Numbers come out in decimal whatever form they were typed in: --from=0x10 --to=0x20
        // --fill=0 gives 16-32/0, and --fi=9 alone gives /9. A fill of 0xFF is the default and
        // leaves no trace, so --fill 255 adds nothing after 65535-65535.
        if (o.from || o.to || o.fill != 0xFF) {
            std::string range = o.from ? std::to_string(*o.from) : "";
            if (o.to) {
                range.append("-").append(std::to_string(*o.to));
            }
            if (o.fill != 0xFF) {
                range.append("/").append(std::to_string(o.fill));
            }
            parts.push_back(range);
        }
        // The default image name is left out, so that rows without an operand need not repeat it.
        if (o.image.shown != "m1l2rom.3bn") {
            parts.push_back(o.image.shown);
        }
        // The parts are joined by single spaces in the order they were added above, which is the
        // order a check must be written in: letters, files, folders, range, image.
        std::string joined;
        for (const auto& part : parts) {
            joined.append(joined.empty() ? "" : " ").append(part);
        }
        EXPECT_EQ(joined, c.check);
    }
}

} // namespace
