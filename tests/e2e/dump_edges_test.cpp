// SPDX-License-Identifier: MIT
// romblk-dump at the edges a shell, a disk and a busy machine reach: the
// image as its standard streams, names that are standard output, two
// outputs that are one file, outputs replaced whole or left as they were,
// a report store that fails, a small stack, a writer at work beside it,
// broken pipes and signals.
#include "image_format.h"
#include "intel_hex.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using romblk_test::bytes;

const std::string try_help = "Try 'romblk-dump --help' for more information.\n";
const std::string old_hex = "the HEX of an earlier run, which a failed one must leave as it is\n";
const std::string old_bin = "the binary of an earlier run\n";

// Whatever a replacement left behind: its new files are hidden beside the old.
std::vector<std::string> leftovers(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().find(".romblk-") != std::string::npos) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A folder with the image romblk writes of rom.hex as img.3bn, a bigger
// one (big.3bn, whose block list passes the report's 1 MiB in memory),
// earlier outputs old.hex and old.bin, a link to old.hex and a folder.
class dump_edges_dir {
public:
    dump_edges_dir()
    {
        romblk_test::write_file(path() / "rom.hex", romblk_test::hex_record_line(0, 0x0100, {1, 2, 3}) +
                                                        romblk_test::hex_record_line(0, 0x4200, {4, 5}));
        EXPECT_EQ(romblk_test::run_romblk(path(), {"rom.hex"}).status, 0);
        fs::rename(path() / "m1l2rom.3bn", path() / "img.3bn");
        image_ = *romblk_test::read_file(path() / "img.3bn");
        std::vector<romblk_test::block> blocks;
        for (std::size_t i = 0; i < 20000; ++i) {
            blocks.push_back({static_cast<std::uint16_t>(i * 512), bytes(16, static_cast<std::uint8_t>(i))});
        }
        romblk_test::write_file(path() / "big.3bn", romblk_test::build_image(blocks));
        romblk_test::write_file(path() / "old.hex", old_hex);
        romblk_test::write_file(path() / "old.bin", old_bin);
        fs::create_symlink("old.hex", path() / "link.hex");
        fs::create_directory(path() / "folder");
        setenv("DUMP", romblk_test::dump_command().front().c_str(), 1);
        setenv("ROMBLK", romblk_test::program_command().front().c_str(), 1);
    }
    [[nodiscard]] const fs::path& path() const { return dir_.path(); }
    [[nodiscard]] const bytes& image() const { return image_; }

private:
    romblk_test::temp_dir dir_;
    bytes image_;
};

romblk_test::program_run shell(const fs::path& dir, const std::string& script)
{
    return romblk_test::run_in(dir, {"sh", "-c", script}, {});
}

std::string text_of(const fs::path& file)
{
    const auto content = romblk_test::read_file(file);
    return content ? std::string(content->begin(), content->end()) : std::string("(missing)");
}

struct edge_case {
    const char* name;
    std::string script;
    int status;
    std::string err;
    // old.hex and old.bin as they were.
    bool keeps_outputs;
};

void PrintTo(const edge_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string from_above = "romblk-dump: --from 0x8000 is above the highest address loaded, 0x4201\n";

// The shell line that writes file: an image of count one-byte blocks at
// 0, 1, 2 and on, behind the bytes lead (a leader's, in Python's escapes).
std::string one_byte_blocks(const std::string& file, unsigned count, const std::string& lead = "")
{
    const std::string blocks =
        "b\"\".join(bytes([0x3c, 1, a & 255, a >> 8, 0, ((a & 255) + (a >> 8)) & 255]) for a in range(" +
        std::to_string(count) + "))";
    return "python3 -c 'import sys; sys.stdout.buffer.write(b\"" + lead + "\\x55M1L2RM\" + " + blocks +
           " + b\"\\x78\\x00\\x00\")' >" + file;
}

const edge_case edge_cases[] = {
    // The image as standard output or standard error, by any redirection.
    {"stdout_read_write_on_the_image", "exec \"$DUMP\" img.3bn 1<>img.3bn", 2,
     "romblk-dump: standard output is the image being read; not writing it.\n", true},
    {"stdout_appended_to_the_image", "exec \"$DUMP\" img.3bn >>img.3bn", 2,
     "romblk-dump: standard output is the image being read; not writing it.\n", true},
    {"hex_on_stdout_appended_to_the_image", "exec \"$DUMP\" -x - img.3bn >>img.3bn", 2,
     "romblk-dump: standard output is the image being read; not writing it.\n", true},
    {"stdout_onto_the_image_through_a_link", "ln -s img.3bn other.3bn && exec \"$DUMP\" -q img.3bn >>other.3bn", 2,
     "romblk-dump: standard output is the image being read; not writing it.\n", true},
    {"stderr_appended_to_the_image", "exec \"$DUMP\" img.3bn 2>>img.3bn", 2, "", true},
    // A name that is standard output is standard output: no report in the file.
    {"dev_stdout_into_a_file_converts_back",
     "\"$DUMP\" -x /dev/stdout img.3bn >so.hex || exit 9; grep -q load so.hex && exit 8; "
     "\"$ROMBLK\" so.hex && cmp -s m1l2rom.3bn img.3bn",
     0, "", true},
    {"dev_stdout_into_a_pipe_converts_back",
     "\"$DUMP\" -x /dev/stdout img.3bn | cat >so.hex; grep -q load so.hex && exit 8; "
     "\"$ROMBLK\" so.hex && cmp -s m1l2rom.3bn img.3bn",
     0, "", true},
    {"the_file_stdout_is_redirected_to",
     "\"$DUMP\" -x so.hex img.3bn >so.hex || exit 9; grep -q load so.hex && exit 8; "
     "\"$ROMBLK\" so.hex && cmp -s m1l2rom.3bn img.3bn",
     0, "", true},
    // Two outputs that are one file: refused at once, never a wait.
    {"hex_and_binary_the_same_new_file", "exec timeout 20 \"$DUMP\" -x new.out -o new.out img.3bn", 2,
     "romblk-dump: -x and -o name the same file\n" + try_help, true},
    {"hex_and_binary_the_same_file", "exec timeout 20 \"$DUMP\" -x old.hex -o ./old.hex img.3bn", 2,
     "romblk-dump: -x and -o name the same file\n" + try_help, true},
    {"hex_and_binary_a_file_and_its_link", "exec timeout 20 \"$DUMP\" -x old.hex -o link.hex img.3bn", 2,
     "romblk-dump: -x and -o name the same file\n" + try_help, true},
    {"hex_and_binary_both_dev_stdout", "exec timeout 20 \"$DUMP\" -x /dev/stdout -o /dev/fd/1 img.3bn >so.out", 2,
     "romblk-dump: -x and -o cannot both write to standard output\n" + try_help, true},
    {"a_device_takes_both", "exec timeout 20 \"$DUMP\" -x /dev/null -o /dev/null img.3bn", 0, "", true},
    {"crossed_runs_never_deadlock",
     "timeout 20 \"$DUMP\" -q -x a.out -o b.out img.3bn & timeout 20 \"$DUMP\" -q -x b.out -o a.out img.3bn; "
     "s=$?; wait $! || exit 1; exit $s",
     0, "", true},
    {"a_lock_on_dev_null_held_elsewhere",
     "flock /dev/null sleep 30 & sleep 0.2; timeout 10 \"$DUMP\" -q -x /dev/null img.3bn; s=$?; kill $!; exit $s", 0,
     "", true},
    {"romblk_never_waits_for_a_lock_on_dev_null",
     "ln -s /dev/null m1l2rom.3bn; flock /dev/null sleep 30 & sleep 0.2; timeout 10 \"$ROMBLK\" rom.hex; s=$?; "
     "kill $!; exit $s",
     0, "", true},
    // A run that fails leaves the earlier outputs as they were.
    {"a_refused_binary_into_a_missing_folder", "exec \"$DUMP\" -x old.hex -o nowhere/r.bin img.3bn", 2,
     "romblk-dump: can't open nowhere/r.bin for writing: No such file or directory\n", true},
    {"a_refused_binary_over_the_image", "exec \"$DUMP\" -x old.hex -o img.3bn img.3bn", 2,
     "romblk-dump: img.3bn is the image being read; not writing it.\n", true},
    {"a_refused_binary_onto_a_folder", "exec \"$DUMP\" -x old.hex -o folder img.3bn", 2,
     "romblk-dump: can't open folder for writing: Is a directory\n", true},
    {"a_dangling_link_as_an_output",
     "ln -s elsewhere.hex dangling.hex && exec \"$DUMP\" -x old.hex -o dangling.hex img.3bn", 2,
     "romblk-dump: can't open dangling.hex for writing: No such file or directory\n", true},
    {"an_output_under_a_file", "exec \"$DUMP\" -x old.hex -o old.bin/r.bin img.3bn", 2,
     "romblk-dump: can't open old.bin/r.bin for writing: Not a directory\n", true},
    {"a_read_only_output_is_not_replaced", "chmod 444 old.bin && exec \"$DUMP\" -x old.hex -o old.bin img.3bn", 2,
     "romblk-dump: can't open old.bin for writing: Permission denied\n", true},
    {"a_binary_range_that_selects_nothing", "exec \"$DUMP\" -x old.hex -o old.bin --from 0x8000 img.3bn", 2,
     from_above + try_help, true},
    {"a_binary_range_below_what_is_loaded", "exec \"$DUMP\" -o new.bin --to 0x00FF img.3bn", 2,
     "romblk-dump: --to 0x00FF is below the lowest address loaded, 0x0100\n" + try_help, true},
    {"a_binary_range_over_an_image_that_loads_nothing",
     "printf '\\125M1L2RM\\170\\000\\000' >none.3bn && exec \"$DUMP\" -o new.bin --from 5 none.3bn", 2,
     "romblk-dump: --from 0x0005 selects nothing: the image loads no byte\n" + try_help, true},
    {"a_full_disk_for_one_output", "exec \"$DUMP\" -x old.hex -o /dev/full img.3bn", 2,
     "romblk-dump: write error on /dev/full: No space left on device\n", true},
    {"a_broken_pipe_is_quiet",
     "{ \"$DUMP\" -x old.hex -b big.3bn; echo $? >status; } | head -c 10 >/dev/null; "
     "exit $(cat status)",
     2, "", true},
    // An image and a ROM that a pipe hands over in pieces, the first of one
    // byte: each read whole, as one file gives it.
    {"an_image_from_a_pipe_in_pieces",
     "{ head -c 1 img.3bn; sleep 0.3; tail -c +2 img.3bn; } | \"$DUMP\" - >piped.txt && \"$DUMP\" img.3bn | "
     "sed 's/^img.3bn:/standard input:/' | cmp -s - piped.txt || exit 9",
     0, "", true},
    {"a_rom_from_a_pipe_in_pieces",
     "\"$DUMP\" -q -o rom.bin img.3bn && \"$DUMP\" --compare-rom rom.bin --from 0x0100 img.3bn >direct.txt; "
     "{ head -c 100 rom.bin; sleep 0.3; tail -c +101 rom.bin; } | \"$DUMP\" --compare-rom - --from 0x0100 img.3bn "
     ">out.txt; s=$?; [ $s = 1 ] && sed 's/rom\\.bin/standard input/g' direct.txt | cmp -s - out.txt || exit 9",
     0, "", true},
    {"a_rom_that_cannot_be_read",
     "command -v strace >/dev/null || exit 77; \"$DUMP\" -q -o rom.bin img.3bn && exec strace -o /dev/null "
     "-e trace=read -e inject=read:error=EIO:when=3 \"$DUMP\" --compare-rom rom.bin img.3bn",
     2, "romblk-dump: read error on rom.bin: Input/output error\n", true},
    // A comparison's image that cannot be read, either side.
    {"a_compared_image_that_cannot_be_read",
     "command -v strace >/dev/null || exit 77; exec strace -o /dev/null -e trace=read "
     "-e inject=read:error=EIO:when=3 \"$DUMP\" --compare img.3bn old.hex",
     2, "romblk-dump: read error on img.3bn: Input/output error\n", true},
    {"an_image_compared_with_a_rom_that_cannot_be_read",
     "command -v strace >/dev/null || exit 77; \"$DUMP\" -q -o rom.bin img.3bn && exec strace -o /dev/null "
     "-e trace=read -e inject=read:error=EIO:when=1 \"$DUMP\" --compare-rom rom.bin img.3bn",
     2, "romblk-dump: read error on img.3bn: Input/output error\n", true},
    // The report's store past 1 MiB, where its temporary file cannot be had.
    // An image on standard input is read once, and its report kept meanwhile.
    {"tmpdir_missing", "TMPDIR=$PWD/missing exec \"$DUMP\" -x old.hex -b - <big.3bn >report", 2,
     "romblk-dump: can't keep the report in a temporary file: No such file or directory\n", true},
    {"tmpdir_not_a_folder", "TMPDIR=$PWD/old.bin exec \"$DUMP\" -b - <big.3bn", 2,
     "romblk-dump: can't keep the report in a temporary file: Not a directory\n", true},
    // A named image is read again for its long sections: nothing is kept.
    {"a_named_image_keeps_no_report", "TMPDIR=$PWD/missing exec \"$DUMP\" -x new.hex -b big.3bn >report", 0, "", true},
    // The edge of reading again: an image of 256 KiB (43,689 one-byte
    // blocks, 2.7 MB of block lines) is read once, its report kept; one of
    // 256 KiB and two bytes (a leader's zero and sync byte) is read again.
    {"a_named_image_of_256_kib_is_read_once",
     one_byte_blocks("edge.3bn", 43689) +
         " && [ $(wc -c <edge.3bn) = 262144 ] || exit 9; TMPDIR=$PWD/missing exec \"$DUMP\" -b edge.3bn >report",
     2, "romblk-dump: can't keep the report in a temporary file: No such file or directory\n", true},
    {"a_named_image_past_256_kib_is_read_again",
     one_byte_blocks("edge.3bn", 43689, "\\x00\\xa5") +
         " && [ $(wc -c <edge.3bn) = 262146 ] || exit 9; TMPDIR=$PWD/missing \"$DUMP\" -b edge.3bn >report; s=$?; "
         "[ $(grep -cE '^ +[0-9]+ +[0-9]+  0x' report) = 43689 ] || exit 9; exit $s",
     0, "", true},
    // Block lines that pass 1 MiB with the last one's write (16,913 of 62
    // bytes): that write goes to the missing temporary file too.
    {"the_write_that_passes_the_store_goes_to_its_file",
     one_byte_blocks("n.3bn", 16913) +
         " && TMPDIR=$PWD/missing \"$DUMP\" -b - <n.3bn >out.txt; s=$?; [ ! -s out.txt ] || exit 9; exit $s",
     2, "romblk-dump: can't keep the report in a temporary file: No such file or directory\n", true},
    // A comparison whose second image alone has problem lines past 1 MiB
    // (20,000 bad blocks): no side's report is printed.
    {"a_comparisons_second_store_failing_prints_no_report",
     "python3 -c 'import sys; sys.stdout.buffer.write(b\"\\x55M1L2RM\" + b\"\\x3c\\x01\\x00\\x10\\xaa\\x00\" * 20000 + "
     "b\"\\x78\\x00\\x00\")' >probs.3bn && TMPDIR=$PWD/missing \"$DUMP\" --compare probs.3bn img.3bn >out.txt; s=$?; "
     "[ ! -s out.txt ] || exit 9; exit $s",
     2, "romblk-dump: can't keep the report in a temporary file: No such file or directory\n", true},
    {"an_empty_tmpdir_reads_back_the_whole_report",
     "TMPDIR= \"$DUMP\" -b - <big.3bn >report; s=$?; [ $(grep -cE '^ +[0-9]+ +[0-9]+  0x' report) = 20000 ] || exit 9; "
     "exit $s",
     0, "", true},
    {"a_tmpdir_of_its_own_reads_back_the_whole_report",
     "mkdir own && TMPDIR=$PWD/own \"$DUMP\" -b - <big.3bn >report; s=$?; "
     "[ $(grep -cE '^ +[0-9]+ +[0-9]+  0x' report) = 20000 ] && [ -z \"$(ls own)\" ] || exit 9; exit $s",
     0, "", true},
    {"no_tmpdir_reads_back_the_whole_report",
     "unset TMPDIR; \"$DUMP\" -b - <big.3bn >report; s=$?; [ $(grep -cE '^ +[0-9]+ +[0-9]+  0x' report) = 20000 ] || "
     "exit "
     "9; exit $s",
     0, "", true},
    // A small stack, and problems nobody would see.
    {"a_small_stack", "ulimit -s 64 && exec \"$DUMP\" -x new.hex -o new.bin img.3bn", 0, "", true},
    {"problems_on_stderr_when_the_report_is_not_printed",
     "head -c 20 img.3bn >cut.3bn && exec \"$DUMP\" -x - cut.3bn >/dev/null", 1,
     "  offset 15: block 2 cut short by the end of the file (5 of 7 bytes)\n", true},
    {"each_problem_line_on_stderr_whole",
     "head -c 15 img.3bn >cut.3bn && printf 'ab' >>cut.3bn && exec \"$DUMP\" -x - cut.3bn >/dev/null", 1,
     "  offset 15: byte 0x61 where a block or the end record must start (2 bytes skipped)\n"
     "  offset 17: no end record\n",
     true},
    {"quiet_says_nothing_on_stderr_either", "head -c 20 img.3bn >cut.3bn && exec \"$DUMP\" -q -x - cut.3bn >/dev/null",
     1, "", true},
    {"a_device_image_is_no_image_on_the_same_device", "exec \"$DUMP\" /dev/null >/dev/null 2>/dev/null", 1, "", true},
    {"blocks_need_the_report", "exec \"$DUMP\" -b -x - img.3bn", 2,
     "romblk-dump: -b, -m and -c show in the report, which is not printed when -x, -o or --memory-hex writes to "
     "standard output\n" +
         try_help,
     true},
    {"the_picture_needs_the_report", "exec \"$DUMP\" -m -o - img.3bn", 2,
     "romblk-dump: -b, -m and -c show in the report, which is not printed when -x, -o or --memory-hex writes to "
     "standard output\n" +
         try_help,
     true},
    {"quiet_lifts_the_need", "\"$DUMP\" -q -b -x - img.3bn >x.out && grep -q '^:03010000' x.out || exit 9", 0, "",
     true},
    // Either output alone on standard output, the other one a file.
    {"hex_to_a_file_and_the_binary_to_standard_output",
     "\"$DUMP\" -x o.hex -o - img.3bn >o.bin || exit 9; grep -q '^:03010000' o.hex && [ $(wc -c <o.bin) = 16642 ] || "
     "exit 8",
     0, "", true},
    {"the_binary_to_a_file_and_hex_to_standard_output",
     "\"$DUMP\" -x - -o o.bin img.3bn >o.hex || exit 9; grep -q '^:03010000' o.hex && [ $(wc -c <o.bin) = 16642 ] || "
     "exit 8",
     0, "", true},
    // An option that needs a value, last: said, never a crash.
    {"a_short_option_needs_its_value_last", "exec \"$DUMP\" -b -o", 2,
     "romblk-dump: option -o needs a value\n" + try_help, true},
    {"a_short_option_after_the_image_needs_its_value", "exec \"$DUMP\" img.3bn -x", 2,
     "romblk-dump: option -x needs a value\n" + try_help, true},
    {"a_long_option_needs_its_value_last", "exec \"$DUMP\" -b --hex", 2,
     "romblk-dump: option --hex needs a value\n" + try_help, true},
    // The sync byte and one other byte: one problem, said once.
    {"the_sync_byte_then_no_name_record", "printf '\\245\\001' >s.3bn && exec \"$DUMP\" -x - s.3bn >/dev/null", 1,
     "  offset 1: not a block image: byte 0x01 after the sync byte, not a name record\n", true},
    // A block that runs past 0xFFFF, shown wrapping in the map and the block list.
    {"a_block_past_0xffff_shows_its_wrap",
     "printf ':20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\\n' >w.hex && "
     "\"$ROMBLK\" w.hex && out=$(\"$DUMP\" -b m1l2rom.3bn) || exit 9; "
     "printf '%s\\n' \"$out\" | grep -q '^         1          7  0xFFF0-0x000F ' && "
     "printf '%s\\n' \"$out\" | grep -q '^  0xFFF0-0x000F       32 bytes ' || { printf '%s\\n' \"$out\" >&2; exit 8; }",
     0, "", true},
    // Few descriptors: what needs none beyond the standard ones still runs.
    {"version_with_four_descriptors", "exec prlimit --nofile=4 \"$DUMP\" --version >/dev/null", 0, "", true},
    {"a_quiet_check_of_standard_input_with_four_descriptors", "exec prlimit --nofile=4 \"$DUMP\" -q - <img.3bn", 0, "",
     true},
    {"a_conversion_with_five_descriptors", "exec prlimit --nofile=5 \"$ROMBLK\" rom.hex", 0, "", true},
    // Two new outputs of one run are made alike under the umask.
    {"two_new_outputs_under_umask_022",
     "umask 022 && \"$DUMP\" -q -x n.hex -o n.bin img.3bn && [ \"$(stat -c %a n.hex n.bin | tr '\\n' ' ')\" = '644 644 "
     "' ] "
     "|| exit 9",
     0, "", true},
    {"a_failed_write_then_a_failed_close_gives_the_writes_reason",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=write,close "
     "-e inject=write:error=EIO:when=1 -e inject=close:error=ENOSPC:when=1 \"$DUMP\" -m img.3bn >/dev/null",
     2, "romblk-dump: write error on standard output: Input/output error\n", true},
    {"a_write_refused_with_eperm_is_a_write_error",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=write "
     "-e inject=write:error=EPERM:when=1 \"$DUMP\" -q -x - img.3bn",
     2, "romblk-dump: write error on standard output: Operation not permitted\n", true},
};

// What every run of the tables leaves: its status and words, the image
// untouched, the earlier outputs where the row says, nothing new beside them.
void expect_harmless(const edge_case& c, const dump_edges_dir& dir, const romblk_test::program_run& run)
{
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(romblk_test::read_file(dir.path() / "img.3bn"), dir.image()) << "the image is never written";
    if (c.keeps_outputs) {
        EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
        EXPECT_EQ(text_of(dir.path() / "old.bin"), old_bin);
    }
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.hex"));
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

class dump_edges : public testing::TestWithParam<edge_case> {};

TEST_P(dump_edges, never_harm_a_file_nor_hang)
{
    const auto& c = GetParam();
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "the shell sets up the program itself, not a wrapper";
    }
    if (romblk_test::sanitized_build() &&
        (c.script.find("ulimit") != std::string::npos || c.script.find("prlimit") != std::string::npos)) {
        GTEST_SKIP() << "the sanitizers' runtime needs more than these limits";
    }
    if (geteuid() == 0 && c.script.find("chmod 444") != std::string::npos) {
        GTEST_SKIP() << "root may write any file";
    }
    if (romblk_test::sanitized_build() && c.script.find("strace") != std::string::npos) {
        GTEST_SKIP() << "LeakSanitizer does not run under ptrace";
    }
    const dump_edges_dir dir;
    const auto run = shell(dir.path(), c.script);
    if (run.status == 77) {
        GTEST_SKIP() << "strace is not installed";
    }
    expect_harmless(c, dir, run);
}

INSTANTIATE_TEST_SUITE_P(dump, dump_edges, testing::ValuesIn(edge_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(dump, replaces_an_output_whole_keeping_its_mode_and_its_link)
{
    if (romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "modes and links are POSIX's";
    }
    const dump_edges_dir dir;
    fs::permissions(dir.path() / "old.hex", fs::perms(0640));
    const auto run = romblk_test::run_dump(dir.path(), {"-q", "-x", "link.hex", "-o", "old.bin", "img.3bn"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string hex = text_of(dir.path() / "old.hex");
    EXPECT_TRUE(hex.starts_with(":03010000010203")) << hex;
    EXPECT_EQ(fs::status(dir.path() / "old.hex").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.hex"));
    EXPECT_EQ(fs::file_size(dir.path() / "old.bin"), 0x4202U - 0x0100U);
    // A new file is made as open would make it, under the umask.
    std::vector<std::string> args = romblk_test::dump_command();
    args.insert(args.begin(), {"-c", "umask 027 && exec \"$@\"", "sh"});
    args.insert(args.end(), {"-q", "-x", "new.hex", "img.3bn"});
    const auto fresh = romblk_test::run_in(dir.path(), {"sh"}, args);
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fs::status(dir.path() / "new.hex").permissions() & fs::perms::all, fs::perms(0640));
}

// What a replacement keeps of the file it replaces, tried as root against
// other users (played with setpriv) and with the system's tools that set
// and read what a file carries. A script that cannot run here exits 77.
// Each checks the file it touched itself and exits 9 where it is wrong.
const std::string as_root = "[ \"$(id -u)\" = 0 ] || { echo needs root >&2; exit 77; }; chmod 755 . && ";
const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
const std::string hex_of_img = "grep -q '^:03010000010203' ";

const edge_case replacement_cases[] = {
    // Links as the kernel follows them in a sticky folder others may write.
    {"a_link_planted_by_another_user_in_a_sticky_folder",
     as_root + "mkdir st && chmod 1777 st && printf secret >secret && chmod 600 secret && " + as_nobody +
         "ln -s \"$PWD/secret\" st/out.hex && \"$DUMP\" -q -x st/out.hex img.3bn; s=$?; "
         "[ \"$(cat secret)\" = secret ] && [ -L st/out.hex ] || exit 9; exit $s",
     2, "romblk-dump: can't open st/out.hex for writing: Permission denied\n", true},
    {"a_link_of_the_folders_owner_in_a_sticky_folder",
     as_root + "mkdir st && chmod 1777 st && chown 65534 st && printf x >mine && chown 65534 mine && " + as_nobody +
         "ln -s \"$PWD/mine\" st/out.hex && \"$DUMP\" -q -x st/out.hex img.3bn && " + hex_of_img +
         "mine && [ -L st/out.hex ] || exit 9",
     0, "", true},
    {"a_link_of_this_users_own_in_a_sticky_folder",
     as_root +
         "mkdir st && chmod 1777 st && printf x >mine && ln -s \"$PWD/mine\" st/out.hex && "
         "\"$DUMP\" -q -x st/out.hex img.3bn && " +
         hex_of_img + "mine && [ -L st/out.hex ] || exit 9",
     0, "", true},
    // The old file's owner, group, mode, links, ACL and attributes stay.
    {"root_keeps_another_users_owner_group_and_mode",
     as_root + "printf x >o.hex && chown 1001:1002 o.hex && chmod 640 o.hex && \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img + "o.hex && [ \"$(stat -c %u:%g:%a o.hex)\" = 1001:1002:640 ] || exit 9",
     0, "", true},
    {"a_group_member_keeps_a_shared_files_owner",
     as_root +
         "printf x >o.hex && chown 1001:1002 o.hex && chmod 664 o.hex && chmod 1777 . && "
         "setpriv --reuid=65534 --regid=65534 --groups=1002 \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img + "o.hex && [ \"$(stat -c %u:%g:%a o.hex)\" = 1001:1002:664 ] || exit 9",
     0, "", true},
    {"set_id_bits_never_carry_onto_new_bytes",
     as_root + "printf x >o.bin && chown 1001:1002 o.bin && chmod 6755 o.bin && \"$DUMP\" -q -o o.bin img.3bn && "
               "[ \"$(stat -c %u:%g:%a:%s o.bin)\" = 1001:1002:755:16642 ] || exit 9",
     0, "", true},
    {"every_permission_bit_but_set_id_stays",
     "printf x >o.bin && chmod 1777 o.bin && \"$DUMP\" -q -o o.bin img.3bn && "
     "[ \"$(stat -c %a:%s o.bin)\" = 1777:16642 ] || exit 9",
     0, "", true},
    {"an_acl_entry_and_an_attribute_stay",
     "command -v setfacl >/dev/null && command -v setfattr >/dev/null || { echo no acl or attr >&2; exit 77; }; "
     "printf x >o.hex && setfacl -m u:1001:rw o.hex && setfattr -n user.note -v kept o.hex 2>/dev/null || "
     "{ echo no attributes here >&2; exit 77; }; \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img +
         "o.hex && getfacl -n -p o.hex 2>/dev/null | grep -q '^user:1001:rw' && "
         "[ \"$(getfattr --only-values -n user.note o.hex)\" = kept ] || exit 9",
     0, "", true},
    {"a_new_file_takes_the_folders_default_acl",
     "command -v setfacl >/dev/null || { echo no acl >&2; exit 77; }; mkdir d && "
     "setfacl -d -m u::rw,g::rw,o::r d 2>/dev/null || { echo no acls here >&2; exit 77; }; "
     "\"$DUMP\" -q -x d/new.hex img.3bn && [ \"$(stat -c %a d/new.hex)\" = 664 ] || exit 9",
     0, "", true},
    {"both_names_of_a_hard_link_get_the_new_bytes",
     "ln old.hex other.hex && \"$DUMP\" -q -x old.hex img.3bn && " + hex_of_img +
         "other.hex && [ old.hex -ef other.hex ] || exit 9",
     0, "", false},
    {"a_file_in_a_folder_this_user_may_not_write",
     as_root + "mkdir ro && printf x >ro/o.hex && chown 65534 ro/o.hex && chmod 555 ro && " + as_nobody +
         "\"$DUMP\" -q -x ro/o.hex img.3bn && " + hex_of_img + "ro/o.hex || exit 9",
     0, "", true},
    {"a_copy_in_place_without_proc_leaves_no_file",
     as_root +
         "mkdir tmp && chmod 777 tmp && printf x >o.hex && chmod 666 o.hex && unshare -m sh -c "
         "'mount -t tmpfs none /proc && TMPDIR=$PWD/tmp exec " +
         as_nobody + "\"$DUMP\" -q -x o.hex img.3bn' && " + hex_of_img +
         "o.hex && [ -z \"$(ls -A tmp)\" ] && [ \"$(stat -c %U o.hex)\" = root ] || exit 9",
     0, "", true},
    // A copy in place that fails part-way puts the old content back.
    {"a_copy_in_place_failing_part_way_puts_the_old_content_back",
     as_root +
         "mkdir mnt tmp && unshare -m sh -c 'mount -t tmpfs -o size=8k none mnt && printf x >mnt/o.hex && "
         "ln mnt/o.hex mnt/h.hex && TMPDIR=$PWD/tmp \"$DUMP\" -q -x mnt/o.hex big.3bn; s=$?; "
         "[ \"$(cat mnt/o.hex)\" = x ] && [ mnt/o.hex -ef mnt/h.hex ] && [ -z \"$(ls -A tmp mnt | grep romblk)\" ] "
         "|| exit 9; exit $s'",
     2, "romblk-dump: write error on mnt/o.hex: No space left on device\n", true},
    // Links in the folders' path and along a chain follow the rule too,
    // and so does romblk's image.
    {"a_link_in_the_folders_path_planted_by_another_user",
     as_root + "mkdir st vict && chmod 1777 st && printf secret >vict/secret && chmod 600 vict/secret && " + as_nobody +
         "ln -s \"$PWD/vict\" st/d && \"$DUMP\" -q -x st/d/secret img.3bn; s=$?; "
         "[ \"$(cat vict/secret)\" = secret ] || exit 9; exit $s",
     2, "romblk-dump: can't open st/d/secret for writing: Permission denied\n", true},
    {"this_users_link_to_another_users_link_in_a_sticky_folder",
     as_root + "mkdir st vict && chmod 1777 st && printf secret >vict/secret && chmod 600 vict/secret && " + as_nobody +
         "ln -s \"$PWD/vict/secret\" st/evil && ln -s evil st/mine && \"$DUMP\" -q -x st/mine img.3bn; s=$?; "
         "[ \"$(cat vict/secret)\" = secret ] || exit 9; exit $s",
     2, "romblk-dump: can't open st/mine for writing: Permission denied\n", true},
    {"a_link_in_the_folders_path_of_this_users_own",
     as_root +
         "mkdir st vict && chmod 1777 st && printf x >vict/o.hex && ln -s \"$PWD/vict\" st/d && "
         "\"$DUMP\" -q -x st/d/o.hex img.3bn && " +
         hex_of_img + "vict/o.hex && [ -L st/d ] || exit 9",
     0, "", true},
    {"romblk_refuses_an_image_name_planted_by_another_user",
     as_root + "mkdir st && chmod 1777 st && printf secret >secret && chmod 600 secret && " + as_nobody +
         "ln -s \"$PWD/secret\" st/m1l2rom.3bn && cd st && \"$ROMBLK\" ../rom.hex; s=$?; cd .. && "
         "[ \"$(cat secret)\" = secret ] || exit 9; exit $s",
     1, "romblk: can't open m1l2rom.3bn for writing.\n", true},
    // A copy in place is as safe as a rename: the ending signals held,
    // the old content kept until the copy is done, both contents named
    // where even SIGKILL leaves them, and no one else may read them.
    {"a_signal_during_a_copy_in_place_puts_the_old_content_back",
     "command -v strace >/dev/null || exit 77; mkdir tmp && ln old.hex h.hex && for sig in TERM INT HUP; do "
     "TMPDIR=$PWD/tmp env --default-signal=INT strace -f -o /dev/null -e trace=lseek "
     "-e inject=lseek:delay_exit=800000:when=4 \"$DUMP\" -q -x old.hex big.3bn 2>/dev/null & p=$!; sleep 0.4; "
     "pkill -$sig -P $p; wait $p 2>/dev/null; s=$?; "
     "[ $s -gt 128 ] && cmp -s old.hex h.hex && [ -z \"$(ls -A tmp)\" ] || exit 9; done",
     0, "", true},
    {"a_signal_once_a_copy_in_place_is_done_puts_the_old_content_back",
     "command -v strace >/dev/null || exit 77; mkdir tmp && ln old.hex h.hex && "
     "TMPDIR=$PWD/tmp strace -f -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_exit=800000:when=3 "
     "\"$DUMP\" -q -x old.hex big.3bn 2>/dev/null & p=$!; sleep 0.4; pkill -TERM -P $p; wait $p 2>/dev/null; s=$?; "
     "[ $s = 143 ] && [ old.hex -ef h.hex ] && [ -z \"$(ls -A tmp)\" ] || exit 9",
     0, "", true},
    {"sigkill_during_a_copy_in_place_leaves_both_contents_named_for_the_user",
     "command -v strace >/dev/null || exit 77; mkdir tmp && chmod 644 old.hex && ln old.hex h.hex && "
     "TMPDIR=$PWD/tmp strace -f -o /dev/null -e trace=lseek -e inject=lseek:delay_exit=800000:when=4 "
     "\"$DUMP\" -q -x old.hex big.3bn 2>/dev/null & p=$!; sleep 0.4; pkill -KILL -P $p; wait $p 2>/dev/null; "
     "\"$DUMP\" -q -x - big.3bn >whole.hex; cmp -s tmp/.romblk-new-* whole.hex && cmp -s tmp/.romblk-old-* h.hex "
     "&& [ \"$(stat -c %a tmp/.romblk-old-* tmp/.romblk-new-* | tr '\\n' ' ')\" = '600 600 ' ] || exit 9; "
     "cat tmp/.romblk-old-* >h.hex; rm tmp/.romblk-*",
     0, "", true},
    // Both outputs or neither, copies in place included.
    {"two_copies_in_place_the_second_failing_keeps_both_old_files",
     as_root + "mkdir tiny tmp && unshare -m sh -c 'mount -t tmpfs -o size=8k none tiny && cp old.bin tiny/b.bin && "
               "ln tiny/b.bin tiny/c.bin && ln old.hex h.hex && "
               "TMPDIR=$PWD/tmp \"$DUMP\" -q -x old.hex -o tiny/b.bin big.3bn; s=$?; "
               "cmp -s old.hex h.hex && cmp -s tiny/b.bin old.bin && [ tiny/b.bin -ef tiny/c.bin ] && "
               "[ -z \"$(ls -A tmp; ls -A tiny | grep romblk)\" ] || exit 9; exit $s'",
     2, "romblk-dump: write error on tiny/b.bin: No space left on device\n", true},
    // Runs take turns on a file copied in place.
    {"a_copy_in_place_waits_for_another_runs_lock",
     "command -v flock >/dev/null || exit 77; ln old.hex h.hex && { flock h.hex sleep 1 & sleep 0.3; } && "
     "\"$DUMP\" -q -x old.hex img.3bn; s=$?; wait; " +
         hex_of_img + "h.hex || exit 9; exit $s",
     0, "romblk-dump: waiting for another program to finish with old.hex\n", false},
    // The temporary's trouble is named where it is.
    {"a_full_tmpdir_is_named",
     as_root + "mkdir tmp && unshare -m sh -c 'mount -t tmpfs -o size=8k none tmp && ln old.hex h.hex && "
               "TMPDIR=$PWD/tmp \"$DUMP\" -q -x old.hex big.3bn' 2>err.txt; s=$?; "
               "sed \"s|$PWD/|W/|\" err.txt >&2; exit $s",
     2, "romblk-dump: write error on a temporary file in W/tmp: No space left on device\n", true},
    {"a_tmpdir_nobody_may_write_is_named_where_the_output_folder_is_no_help",
     as_root + "mkdir ro tmp && printf x >ro/o.hex && chmod 666 ro/o.hex && chmod 555 ro tmp && " + as_nobody +
         "env TMPDIR=$PWD/tmp \"$DUMP\" -q -x ro/o.hex img.3bn 2>err.txt; s=$?; "
         "[ \"$(cat ro/o.hex)\" = x ] || exit 9; sed \"s|$PWD/|W/|\" err.txt >&2; exit $s",
     2, "romblk-dump: can't make a temporary file in W/tmp: Permission denied\n", true},
    {"a_tmpdir_removed_mid_run_with_no_room_beside_the_output_is_named",
     as_root + "mkdir mnt tmp && unshare -m sh -c 'mount -t tmpfs -o size=8k none mnt && printf x >mnt/o.hex && "
               "ln mnt/o.hex mnt/h.hex && { sleep 0.3; rm -rf tmp; cat big.3bn; } | "
               "TMPDIR=$PWD/tmp \"$DUMP\" -q -x mnt/o.hex -; s=$?; "
               "[ \"$(cat mnt/o.hex)\" = x ] && [ -z \"$(ls -A mnt | grep romblk)\" ] || exit 9; exit $s'",
     2, "romblk-dump: write error on a temporary file in mnt: No space left on device\n", true},
    {"a_tmpdir_removed_mid_run_leaves_the_new_content_beside_the_output",
     "mkdir tmp && ln old.hex h.hex && { sleep 0.3; rm -rf tmp; cat img.3bn; } | "
     "TMPDIR=$PWD/tmp \"$DUMP\" -q -x old.hex - && " +
         hex_of_img + "h.hex && [ old.hex -ef h.hex ] || exit 9",
     0, "", false},
    // Both outputs or neither.
    {"the_second_rename_failing_keeps_both_old_files",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=renameat2,rename,renameat "
     "-e inject=renameat2:error=EIO:when=2 \"$DUMP\" -q -x old.hex -o old.bin img.3bn",
     2, "romblk-dump: write error on old.bin: Input/output error\n", true},
    {"the_second_flush_to_the_disk_failing_keeps_both_old_files",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=fdatasync "
     "-e inject=fdatasync:error=ENOSPC:when=2 \"$DUMP\" -q -x old.hex -o old.bin img.3bn",
     2, "romblk-dump: write error on old.bin: No space left on device\n", true},
    // A copy in place that fails, and whose putting back fails too, names
    // both contents it keeps, each whole, the user's alone.
    {"a_copy_that_cannot_be_put_back_names_both_contents",
     "command -v strace >/dev/null || exit 77; mkdir tmp && printf old >o.hex && ln o.hex h.hex && "
     "TMPDIR=$PWD/tmp strace -f -o /dev/null -e trace=write,ftruncate -e inject=write:error=EIO:when=3 "
     "-e inject=ftruncate:error=EIO:when=2 \"$DUMP\" -q -x o.hex img.3bn 2>err.txt; s=$?; "
     "old=$(ls tmp/.romblk-old-*) && new=$(ls tmp/.romblk-new-*) && [ \"$(cat \"$old\")\" = old ] && "
     "grep -q '^:03010000010203' \"$new\" && [ \"$(stat -c %a \"$old\" \"$new\")\" = \"$(printf '600\\n600')\" ] && "
     "[ \"$(cat err.txt)\" = \"$(printf 'romblk-dump: write error on o.hex: Input/output error\\nromblk-dump: o.hex "
     "was written only in part; its old content is in %s, its whole new content in %s' \"$PWD/$old\" \"$PWD/$new\")\" "
     "] "
     "|| { cat err.txt >&2; exit 9; }; rm -f \"$old\" \"$new\"; exit $s",
     2, "", true},
    // A machine's chip files, all of them or none, and made only where a
    // plain mkdir would make them.
    {"every_chip_file_or_none_when_the_last_rename_fails",
     "command -v strace >/dev/null || exit 77; mkdir -p roms/trs80l2 && for f in rom-a.z1 rom-b.z2 rom-c.z3; do "
     "printf old >roms/trs80l2/$f; done; strace -f -o /dev/null -e trace=renameat2,rename,renameat "
     "-e inject=renameat2:error=EIO:when=4 \"$DUMP\" -q -x old.hex --mame roms img.3bn; s=$?; "
     "for f in rom-a.z1 rom-b.z2 rom-c.z3; do [ \"$(cat roms/trs80l2/$f)\" = old ] || exit 9; done; exit $s",
     2, "romblk-dump: write error on roms/trs80l2/rom-c.z3: Input/output error\n", true},
    {"chip_files_on_a_full_disk_leave_none",
     as_root + "mkdir mnt && unshare -m sh -c 'mount -t tmpfs -o size=8k none mnt && "
               "\"$DUMP\" -q -x old.hex --mame mnt/roms img.3bn; s=$?; "
               "[ -z \"$(ls -A mnt/roms/trs80l2)\" ] || exit 9; exit $s'",
     2, "romblk-dump: write error on mnt/roms/trs80l2/rom-c.z3: No space left on device\n", true},
    {"a_machine_folder_this_user_may_not_make",
     as_root + "mkdir ro && " + as_nobody +
         "\"$DUMP\" -q --mame ro/roms img.3bn; s=$?; "
         "[ -z \"$(ls -A ro)\" ] || exit 9; exit $s",
     2, "romblk-dump: can't make the folder ro/roms: Permission denied\n", true},
    {"a_machine_folder_through_a_link_planted_by_another_user",
     as_root + "mkdir st vict && chmod 1777 st && " + as_nobody +
         "ln -s \"$PWD/vict\" st/roms && \"$DUMP\" -q --mame st/roms img.3bn; s=$?; "
         "[ -z \"$(ls -A vict)\" ] || exit 9; exit $s",
     2, "romblk-dump: can't make the folder st/roms: Permission denied\n", true},
    // Pipes named by path are written directly.
    {"a_pipe_as_dev_fd_for_the_hex",
     "{ \"$DUMP\" -q -x /dev/fd/3 img.3bn 3>&1 >/dev/null; } | cat >x.out && " + hex_of_img + "x.out || exit 9", 0, "",
     true},
    {"a_pipe_as_dev_fd_for_the_binary",
     "{ \"$DUMP\" -q -o /dev/fd/3 img.3bn 3>&1 >/dev/null; } | cat >x.out && [ \"$(wc -c <x.out)\" = 16642 ] || exit 9",
     0, "", true},
    {"stderr_a_pipe_takes_the_hex",
     "{ \"$DUMP\" -q -x /dev/stderr img.3bn 2>&1 >/dev/null; } | cat >x.out && " + hex_of_img + "x.out || exit 9", 0,
     "", true},
    // Every name the system takes.
    {"names_of_240_241_and_255_bytes",
     "for n in 240 241 255; do f=$(printf \"%${n}s\" | tr ' ' a); \"$DUMP\" -q -x \"$f\" img.3bn && " + hex_of_img +
         "\"$f\" || exit 9; done",
     0, "", true},
    {"an_empty_name_is_refused_at_once", "exec \"$DUMP\" -q -x old.hex -o '' img.3bn", 2,
     "romblk-dump: can't open  for writing: No such file or directory\n", true},
    // Folders and names as the lookup finds them.
    {"a_folder_this_user_may_write_but_not_list",
     as_root + "mkdir d && chmod 733 d && " + as_nobody + "\"$DUMP\" -q -x d/o.hex img.3bn && " + hex_of_img +
         "d/o.hex || exit 9",
     0, "", true},
    {"a_link_leads_to_a_file_renamed_over_and_stays_a_link",
     "mkdir d && printf x >d/real && ln -s d/real l && i=$(stat -c %i d/real) && \"$DUMP\" -q -x l img.3bn && " +
         hex_of_img + "d/real && [ -L l ] && [ \"$(stat -c %i d/real)\" != \"$i\" ] || exit 9",
     0, "", true},
    {"a_new_file_in_a_folder_this_user_may_not_write_is_refused_at_once",
     as_root + "mkdir ro && chmod 555 ro && " + as_nobody + "\"$DUMP\" -q -x ro/o.hex img.3bn; s=$?; " +
         "[ -z \"$(ls -A ro)\" ] || exit 9; exit $s",
     2, "romblk-dump: can't open ro/o.hex for writing: Permission denied\n", true},
    {"a_folders_name_is_refused_at_once", "for n in folder/ folder/. folder/..; do \"$DUMP\" -q -x $n img.3bn; done", 2,
     "romblk-dump: can't open folder/ for writing: Is a directory\n"
     "romblk-dump: can't open folder/. for writing: Is a directory\n"
     "romblk-dump: can't open folder/.. for writing: Is a directory\n",
     true},
    {"another_users_file_this_user_may_not_write_is_refused_with_its_reason",
     as_root + "printf x >o.hex && " + as_nobody + "\"$DUMP\" -q -x o.hex img.3bn; s=$?; " +
         "[ \"$(cat o.hex)\" = x ] || exit 9; exit $s",
     2, "romblk-dump: can't open o.hex for writing: Permission denied\n", true},
    {"set_id_bits_come_off_a_copy_in_place",
     as_root + "printf x >o.bin && chmod 6755 o.bin && ln o.bin h.bin && \"$DUMP\" -q -o o.bin img.3bn && "
               "[ \"$(stat -c %a:%s h.bin)\" = 755:16642 ] || exit 9",
     0, "", true},
    // The sticky-folder rule where it applies, and only there.
    {"another_users_link_in_a_folder_others_may_write_but_not_sticky",
     as_root + "mkdir st && chmod 777 st && printf x >t && chmod 666 t && " + as_nobody +
         "ln -s \"$PWD/t\" st/out.hex && \"$DUMP\" -q -x st/out.hex img.3bn && " + hex_of_img + "t || exit 9",
     0, "", true},
    {"another_users_link_in_a_sticky_folder_others_may_not_write",
     as_root +
         "mkdir st && chmod 1755 st && printf x >t && ln -s \"$PWD/t\" st/out.hex && chown -h 65534 "
         "st/out.hex && \"$DUMP\" -q -x st/out.hex img.3bn && " +
         hex_of_img + "t || exit 9",
     0, "", true},
    {"another_users_link_in_a_plain_folder",
     as_root +
         "mkdir st && printf x >t && ln -s \"$PWD/t\" st/out.hex && chown -h 65534 st/out.hex && "
         "\"$DUMP\" -q -x st/out.hex img.3bn && " +
         hex_of_img + "t || exit 9",
     0, "", true},
    // Owners, groups, ACLs and attributes that a rename can keep, and those it cannot.
    {"root_keeps_another_users_owner_of_roots_group_by_a_rename",
     as_root + "printf x >o.hex && chown 1001:0 o.hex && i=$(stat -c %i o.hex) && \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img +
         "o.hex && [ \"$(stat -c %u:%g:%a o.hex)\" = 1001:0:644 ] && [ \"$(stat -c %i o.hex)\" != \"$i\" ] "
         "|| exit 9",
     0, "", true},
    {"root_keeps_another_group_on_its_own_file_by_a_rename",
     as_root +
         "printf x >o.hex && chown 0:1002 o.hex && chmod 664 o.hex && i=$(stat -c %i o.hex) && "
         "\"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img +
         "o.hex && [ \"$(stat -c %u:%g:%a o.hex)\" = 0:1002:664 ] && [ \"$(stat -c %i o.hex)\" != \"$i\" ] "
         "|| exit 9",
     0, "", true},
    {"root_replaces_another_users_owner_and_group_by_a_rename",
     as_root + "printf x >o.hex && chown 1001:1002 o.hex && i=$(stat -c %i o.hex) && \"$DUMP\" -q -x o.hex img.3bn "
               "&& [ \"$(stat -c %i o.hex)\" != \"$i\" ] || exit 9",
     0, "", true},
    {"a_folders_default_acl_leaves_no_entry_on_a_replaced_file",
     "command -v setfacl >/dev/null || { echo no acl >&2; exit 77; }; mkdir d && printf x >d/o.hex && "
     "chmod 640 d/o.hex && setfacl -d -m u:1001:rw d 2>/dev/null || { echo no acls here >&2; exit 77; }; "
     "\"$DUMP\" -q -x d/o.hex img.3bn && [ \"$(stat -c %a d/o.hex)\" = 640 ] && "
     "! getfacl -c -n d/o.hex 2>/dev/null | grep -q '^user:1001' || exit 9",
     0, "", true},
    {"a_file_system_without_attributes_still_renames",
     as_root +
         "mkdir mnt && unshare -m sh -c 'mount -t ramfs none mnt && printf x >mnt/o.hex && "
         "i=$(stat -c %i mnt/o.hex) && \"$DUMP\" -q -x mnt/o.hex img.3bn && " +
         hex_of_img + "mnt/o.hex && [ \"$(stat -c %i mnt/o.hex)\" != \"$i\" ]' || exit 9",
     0, "", true},
    {"a_security_label_alone_still_renames_and_another_attribute_copies",
     as_root + "command -v setfattr >/dev/null || exit 77; printf x >o.hex && printf x >p.hex && "
               "setfattr -n security.selinux -v system_u:object_r:tmp_t:s0 o.hex 2>/dev/null && "
               "setfattr -n security.selinux -v system_u:object_r:tmp_t:s0 p.hex && setfattr -n user.k -v kept p.hex "
               "|| { echo no labels here >&2; exit 77; }; i=$(stat -c %i o.hex) && j=$(stat -c %i p.hex) && "
               "\"$DUMP\" -q -x o.hex img.3bn && \"$DUMP\" -q -x p.hex img.3bn && "
               "[ \"$(stat -c %i o.hex)\" != \"$i\" ] && [ \"$(stat -c %i p.hex)\" = \"$j\" ] && "
               "[ \"$(getfattr --only-values -n user.k p.hex)\" = kept ] || exit 9",
     0, "", true},
    // Another user's copy in place: the descriptors it needs, and no name left.
    {"another_users_copy_in_place_under_eight_descriptors",
     as_root + "printf x >o.hex && chmod 666 o.hex && chmod 1777 . && " + as_nobody +
         "sh -c 'ulimit -n 8 && exec \"$DUMP\" -q -x o.hex img.3bn' && " + hex_of_img +
         "o.hex && [ \"$(stat -c %U o.hex)\" = root ] || exit 9",
     0, "", true},
    {"another_users_copy_in_place_without_proc_leaves_no_name_beside",
     as_root +
         "mkdir tmp && chmod 777 tmp && printf x >o.hex && chmod 666 o.hex && chmod 1777 . && unshare -m sh -c "
         "'mount -t tmpfs none /proc && TMPDIR=$PWD/tmp exec " +
         as_nobody + "\"$DUMP\" -q -x o.hex img.3bn' && " + hex_of_img + "o.hex || exit 9",
     0, "", true},
    // A run killed outright while it waits for its image leaves nothing.
    {"another_users_run_killed_while_it_waits_leaves_no_file",
     as_root + "chmod 777 . && sleep 2 | " + as_nobody +
         "\"$DUMP\" -q -x n.hex - & p=$!; sleep 0.4; kill -KILL $p; wait; [ ! -e n.hex ] || exit 9",
     0, "", true},
    {"root_without_proc_killed_while_it_waits_leaves_no_file",
     as_root + "unshare -m sh -c 'mount -t tmpfs none /proc && sleep 2 | \"$DUMP\" -q -x n.hex - & p=$!; "
               "sleep 0.4; kill -KILL $p; wait'; [ ! -e n.hex ] || exit 9",
     0, "", true},
    {"root_without_proc_names_its_new_files",
     as_root + "unshare -m sh -c 'mount -t tmpfs none /proc && \"$DUMP\" -q -x old.hex -o new.bin img.3bn' && " +
         hex_of_img + "old.hex && [ \"$(stat -c %s new.bin)\" = 16642 ] || exit 9",
     0, "", false},
    // Files without a name, where the file system has none, and their names.
    {"a_file_system_without_unnamed_files_gives_a_named_one",
     "command -v strace >/dev/null || exit 77; for e in EOPNOTSUPP EISDIR EINVAL; do strace -f -o /dev/null "
     "-e trace=openat -e inject=openat:error=$e:when=3 \"$DUMP\" -q -x n.hex img.3bn && " +
         hex_of_img + "n.hex && rm n.hex || exit 9; done",
     0, "", true},
    {"an_unnamed_file_refused_for_another_reason_is_trouble",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=openat "
     "-e inject=openat:error=EACCES:when=3 \"$DUMP\" -q -x n.hex img.3bn",
     2, "romblk-dump: can't open n.hex for writing: Permission denied\n", true},
    {"a_hundred_taken_hidden_names_are_trouble_ninety_nine_are_not",
     as_root +
         "command -v strace >/dev/null || exit 77; chmod 777 . && unshare -m sh -c 'mount -t tmpfs none /proc && "
         "for r in 3..102 3..101; do " +
         as_nobody +
         "strace -f -o /dev/null -e trace=openat -e inject=openat:error=EEXIST:when=$r "
         "\"$DUMP\" -q -x n.hex img.3bn; echo $?; done' >st.txt && [ \"$(cat st.txt | tr '\\n' ' ')\" = '2 0 ' ] && " +
         hex_of_img + "n.hex || exit 9",
     0, "romblk-dump: can't open n.hex for writing: File exists\n", true},
    {"no_new_file_at_all_leaves_standard_input_alone",
     "command -v strace >/dev/null || exit 77; printf in >in.txt && chmod 600 in.txt && printf x >o.hex && "
     "strace -f -o /dev/null -e trace=openat -e inject=openat:error=EOPNOTSUPP:when=4..5 "
     "\"$DUMP\" -q -x o.hex img.3bn <in.txt; s=$?; [ \"$(stat -c %a in.txt)\" = 600 ] || exit 9; exit $s",
     2, "romblk-dump: can't open o.hex for writing: Operation not supported\n", true},
    {"a_new_file_that_cannot_be_made_like_the_old_one_is_copied_in_place",
     "command -v strace >/dev/null || exit 77; printf x >o.hex && i=$(stat -c %i o.hex) && strace -f -o /dev/null "
     "-e trace=fchmod -e inject=fchmod:error=EIO:when=1 \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img + "o.hex && [ \"$(stat -c %i o.hex)\" = \"$i\" ] || exit 9",
     0, "", true},
    {"a_new_file_refused_beside_the_old_one_goes_by_its_reason",
     "command -v strace >/dev/null || exit 77; printf x >o.hex && strace -f -o /dev/null -e trace=openat "
     "-e inject=openat:error=EPERM:when=4 \"$DUMP\" -q -x o.hex img.3bn && " +
         hex_of_img +
         "o.hex && exec strace -f -o /dev/null -e trace=openat -e inject=openat:error=EIO:when=4 "
         "\"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: can't open old.hex for writing: Input/output error\n", true},
    // A name that changes under the lookup is looked up again, eight times.
    {"an_output_gone_seven_times_then_back_is_written_gone_eight_is_trouble",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=openat "
     "-e inject=openat:error=ENOENT:when=2..8 \"$DUMP\" -q -x old.hex img.3bn && " +
         hex_of_img +
         "old.hex && cp old.bin o.bin && exec strace -f -o /dev/null -e trace=openat "
         "-e inject=openat:error=ENOENT:when=2..9 \"$DUMP\" -q -o o.bin img.3bn",
     2, "romblk-dump: can't open o.bin for writing: Resource temporarily unavailable\n", false},
    {"a_failed_look_at_the_opened_output_is_tried_again",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=newfstatat "
     "-e inject=newfstatat:error=EIO:when=8 \"$DUMP\" -q -x old.hex img.3bn && " +
         hex_of_img + "old.hex || exit 9",
     0, "", false},
    // Naming the unnamed new file at the commit.
    {"a_name_taken_every_time_is_trouble_never_a_hang",
     "command -v strace >/dev/null || exit 77; exec timeout 20 strace -f -o /dev/null -e trace=linkat "
     "-e inject=linkat:error=EEXIST \"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: File exists\n", true},
    {"a_name_refused_for_another_reason_is_trouble",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=linkat "
     "-e inject=linkat:error=EIO:when=1..2 \"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: Input/output error\n", true},
    {"a_name_taken_once_is_tried_again",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=linkat "
     "-e inject=linkat:error=EEXIST:when=1..2 \"$DUMP\" -q -x old.hex img.3bn && " +
         hex_of_img + "old.hex || exit 9",
     0, "", false},
    {"a_failed_close_of_the_new_file_is_trouble",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=close "
     "-e inject=close:error=EIO:when=2 \"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: Input/output error\n", true},
    // A copy in place that fails puts back the old content and mode, and says the first reason.
    {"a_failed_copy_into_a_set_id_file_keeps_its_bits",
     as_root + "command -v strace >/dev/null || exit 77; cp old.bin o.bin && chmod 4755 o.bin && ln o.bin h.bin && "
               "for fault in ftruncate:error=EIO:when=2 close:error=EIO:when=3; do strace -f -o /dev/null "
               "-e trace=${fault%%:*} -e inject=$fault \"$DUMP\" -q -o o.bin img.3bn; s=$?; "
               "[ \"$(stat -c %a h.bin)\" = 4755 ] && cmp -s h.bin old.bin || exit 9; done 2>err.txt; "
               "uniq err.txt >&2; exit $s",
     2, "romblk-dump: write error on o.bin: Input/output error\n", true},
    {"a_copy_into_a_set_id_file_after_a_stale_error_succeeds",
     as_root + "command -v strace >/dev/null || exit 77; cp old.bin o.bin && chmod 6755 o.bin && ln o.bin h.bin && "
               "strace -f -o /dev/null -e trace=openat -e inject=openat:error=ENOENT:when=2 "
               "\"$DUMP\" -q -o o.bin img.3bn && [ \"$(stat -c %a:%s h.bin)\" = 755:16642 ] || exit 9",
     0, "", true},
    {"a_failed_copy_says_its_own_reason_whatever_the_closes_say",
     "command -v strace >/dev/null || exit 77; ln old.hex h.hex && exec strace -f -o /dev/null "
     "-e trace=ftruncate,close -e inject=ftruncate:error=EIO:when=2 -e inject=close:error=ENOSPC "
     "\"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: Input/output error\n", true},
    {"a_failed_close_after_a_copy_in_place_puts_the_old_content_back",
     "command -v strace >/dev/null || exit 77; ln old.hex h.hex && exec strace -f -o /dev/null -e trace=close "
     "-e inject=close:error=EIO:when=3 \"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: Input/output error\n", true},
    // Without name exchange: a hard link to the old file, else a plain rename.
    {"without_exchange_the_outputs_are_replaced",
     "command -v strace >/dev/null || exit 77; for e in EINVAL ENOSYS EOPNOTSUPP; do strace -f -o /dev/null "
     "-e trace=renameat2 -e inject=renameat2:error=$e \"$DUMP\" -q -x old.hex -o old.bin img.3bn && " +
         hex_of_img + "old.hex && printf 'the HEX\\n' >old.hex || exit 9; done",
     0, "", false},
    {"without_exchange_nor_hard_links_a_plain_rename",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=renameat2,linkat "
     "-e inject=renameat2:error=ENOSYS -e inject=linkat:error=EPERM:when=3+ \"$DUMP\" -q -x old.hex -o old.bin "
     "img.3bn && " +
         hex_of_img + "old.hex && [ \"$(stat -c %s old.bin)\" = 16642 ] || exit 9",
     0, "", false},
    {"without_exchange_a_failed_rename_leaves_no_second_name",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=renameat2,renameat "
     "-e inject=renameat2:error=ENOSYS -e inject=renameat:error=EIO \"$DUMP\" -q -x old.hex img.3bn",
     2, "romblk-dump: write error on old.hex: Input/output error\n", true},
    {"without_exchange_a_failed_second_rename_puts_the_first_back",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=renameat2,renameat "
     "-e inject=renameat2:error=ENOSYS -e inject=renameat:error=EIO:when=2 \"$DUMP\" -q -x old.hex -o old.bin "
     "img.3bn",
     2, "romblk-dump: write error on old.bin: Input/output error\n", true},
    {"a_device_beside_a_failing_rename",
     "command -v strace >/dev/null || exit 77; exec strace -f -o /dev/null -e trace=renameat2 "
     "-e inject=renameat2:error=EIO \"$DUMP\" -q -x /dev/null -o old.bin img.3bn",
     2, "romblk-dump: write error on old.bin: Input/output error\n", true},
    {"a_failed_rename_costs_no_copy_in_place",
     "command -v strace >/dev/null || exit 77; ln old.hex h.hex && exec strace -f -o /dev/null -e trace=renameat2 "
     "-e inject=renameat2:error=EIO \"$DUMP\" -q -x old.hex -o old.bin img.3bn",
     2, "romblk-dump: write error on old.bin: Input/output error\n", true},
    // Signals while a step is held.
    {"a_signal_while_a_new_output_takes_its_name_removes_it",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=renameat "
     "-e inject=renameat:delay_exit=800000 \"$DUMP\" -q -x new.hex img.3bn 2>/dev/null & p=$!; sleep 0.4; "
     "pkill -TERM -P $p; wait $p 2>/dev/null; s=$?; [ $s = 143 ] && [ ! -e new.hex ] || exit 9",
     0, "", true},
    {"a_signal_during_the_first_exchange_puts_both_back",
     "command -v strace >/dev/null || exit 77; strace -f -o /dev/null -e trace=renameat2 "
     "-e inject=renameat2:delay_exit=800000:when=1 \"$DUMP\" -q -x old.hex -o old.bin img.3bn 2>/dev/null & p=$!; "
     "sleep 0.4; pkill -TERM -P $p; wait $p 2>/dev/null; [ $? = 143 ] || exit 9",
     0, "", true},
    // romblk's own image: a failed lock or cut leaves it whole.
    {"romblk_leaves_its_image_whole_when_the_lock_or_the_cut_fails",
     "command -v strace >/dev/null || exit 77; for call in flock ftruncate; do head -c 3000 /dev/zero >m1l2rom.3bn "
     "&& strace -f -o /dev/null -e trace=$call -e inject=$call:error=EIO \"$ROMBLK\" rom.hex; "
     "[ $? = 1 ] && [ \"$(stat -c %s m1l2rom.3bn)\" = 3000 ] || exit 9; done 2>err.txt; uniq err.txt >&2",
     0, "romblk: can't open m1l2rom.3bn for writing.\n", true},
    // A wait is never silent.
    {"a_wait_for_a_writers_lock_is_said",
     "command -v flock >/dev/null || exit 77; flock img.3bn sleep 1 & sleep 0.3; \"$DUMP\" -q img.3bn; s=$?; wait; "
     "exit $s",
     0, "romblk-dump: waiting for another program to finish with img.3bn\n", true},
    {"romblk_says_its_wait_too",
     "command -v flock >/dev/null || exit 77; cp img.3bn m1l2rom.3bn && { flock m1l2rom.3bn sleep 1 & sleep 0.3; }; "
     "\"$ROMBLK\" rom.hex; s=$?; wait; cmp -s m1l2rom.3bn img.3bn || exit 9; exit $s",
     0, "romblk: waiting for another program to finish with m1l2rom.3bn\n", true},
};

class replaced_outputs : public testing::TestWithParam<edge_case> {};

TEST_P(replaced_outputs, keep_what_a_plain_open_would_keep)
{
    const auto& c = GetParam();
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "POSIX files, users and tools, run by the shell";
    }
    if (romblk_test::sanitized_build() && c.script.find("strace") != std::string::npos) {
        GTEST_SKIP() << "LeakSanitizer does not run under ptrace";
    }
    if (romblk_test::sanitized_build() && c.script.find("none /proc") != std::string::npos) {
        GTEST_SKIP() << "LeakSanitizer needs /proc";
    }
    if (romblk_test::sanitized_build() && c.script.find("ulimit") != std::string::npos) {
        GTEST_SKIP() << "the sanitizers' runtime needs more than these limits";
    }
    // A chroot or a container may have no mount namespaces to make, and
    // the program may stand where another user cannot run it (under /root).
    if (c.script.find("unshare -m") != std::string::npos &&
        romblk_test::run_in(".", {"unshare"}, {"-m", "true"}).status != 0) {
        GTEST_SKIP() << "no mount namespace can be made here";
    }
    if (c.script.find(as_nobody) != std::string::npos &&
        romblk_test::run_in(".", {"setpriv"},
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", "exec \"$0\" --version",
                             romblk_test::dump_command().front()})
                .status != 0) {
        GTEST_SKIP() << "another user cannot run the program where it stands";
    }
    const dump_edges_dir dir;
    const auto run = shell(dir.path(), c.script);
    if (run.status == 77) {
        GTEST_SKIP() << run.err;
    }
    expect_harmless(c, dir, run);
}

INSTANTIATE_TEST_SUITE_P(dump, replaced_outputs, testing::ValuesIn(replacement_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// romblk-dump with standard input a pipe that this test feeds, so that a
// signal reaches it while its outputs are being written.
// prefix, if any, is a command that ends in exec of its arguments, so that
// the process it starts is romblk-dump.
pid_t spawn_dump(const fs::path& dir, const std::vector<std::string>& args, int& feed,
                 const std::vector<std::string>& prefix = {})
{
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    std::vector<std::string> command = prefix;
    const auto program = romblk_test::dump_command();
    command.insert(command.end(), program.begin(), program.end());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    feed = pipe_ends[1];
    return pid;
}

// The new files a process has open in dir: named ones hidden there, and
// ones without a name yet on dir's file system. Judged by device and
// inode, not by the text of /proc's links, which shows another path to a
// process in another mount namespace (a chroot, a container).
struct files_under_way {
    std::size_t named = 0;
    std::size_t unnamed = 0;
};
files_under_way new_files_of(pid_t pid, const fs::path& dir)
{
    files_under_way found;
    struct stat folder {};
    if (stat(dir.c_str(), &folder) != 0) {
        return found;
    }
    std::vector<std::pair<dev_t, ino_t>> hidden;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(dir, failed)) {
        struct stat info {};
        if (entry.path().filename().string().starts_with(".romblk-") && lstat(entry.path().c_str(), &info) == 0) {
            hidden.emplace_back(info.st_dev, info.st_ino);
        }
    }
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
        struct stat info {};
        if (stat(fd.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != folder.st_dev) {
            continue;
        }
        if (info.st_nlink == 0) {
            ++found.unnamed;
        } else if (std::find(hidden.begin(), hidden.end(), std::pair(info.st_dev, info.st_ino)) != hidden.end()) {
            ++found.named;
        }
    }
    return found;
}

TEST(dump, a_signal_mid_write_leaves_the_earlier_outputs)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "the signal must reach romblk-dump itself";
    }
    // SIGQUIT and SIGXCPU would dump a core beside the outputs.
    const struct rlimit no_core {
        0, 0
    };
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    // As another user without /proc, a new file cannot be given a name
    // later, so it has one from the start: the handler must remove it.
    const std::vector<std::string> named_from_the_start = {
        "unshare",
        "-m",
        "sh",
        "-c",
        "mount -t tmpfs none /proc && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"",
        "sh"};
    const bool can_name = geteuid() == 0 && romblk_test::run_in(".", {"unshare"}, {"-m", "true"}).status == 0;
    for (const bool named : {false, true}) {
        if (named && !can_name) {
            std::cout << "[  SKIPPED ] named new files need root and a mount namespace\n";
            continue;
        }
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGKILL}) {
            if (named && signal_number == SIGKILL) {
                continue;
            }
            SCOPED_TRACE(std::to_string(signal_number) + (named ? ", named new files" : ""));
            const dump_edges_dir dir;
            const bytes image = *romblk_test::read_file(dir.path() / "big.3bn");
            if (named) {
                // The other user's own outputs, in a folder that user may write.
                for (const auto& entry : fs::directory_iterator(dir.path())) {
                    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
                }
                fs::permissions(dir.path(), fs::perms::all);
            }
            int feed = -1;
            const pid_t pid = spawn_dump(dir.path(), {"-x", "old.hex", "-o", "old.bin", "-"}, feed,
                                         named ? named_from_the_start : std::vector<std::string>{});
            // Half the image, then wait for its HEX to be under way.
            const std::size_t half = image.size() / 2;
            ASSERT_EQ(write(feed, image.data(), half), static_cast<ssize_t>(half));
            files_under_way under_way;
            for (int i = 0; i < 3000; ++i) {
                under_way = new_files_of(pid, dir.path());
                if (under_way.named + under_way.unnamed == 2) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(under_way.named + under_way.unnamed, 2U) << "both outputs under way as new files";
            EXPECT_EQ(under_way.named, named ? 2U : 0U);
            if (signal_number == SIGKILL && under_way.unnamed != 2) {
                // Only a file without a name is gone whatever ends the process.
                kill(pid, SIGTERM);
            } else {
                kill(pid, signal_number);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            close(feed);
            EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == signal_number || signal_number == SIGKILL))
                << status;
            EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
            EXPECT_EQ(text_of(dir.path() / "old.bin"), old_bin);
            EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        }
    }
}

TEST(dump, a_hangup_ignored_on_the_way_in_stays_ignored)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "the signal must reach romblk-dump itself";
    }
    // As under nohup: SIGHUP ignored when the program starts. A reader
    // that dies is a failed write here, not the end of the test.
    std::signal(SIGPIPE, SIG_IGN);
    const dump_edges_dir dir;
    const bytes image = *romblk_test::read_file(dir.path() / "big.3bn");
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    int feed = -1;
    const pid_t pid = spawn_dump(dir.path(), {"-q", "-x", "old.hex", "-"}, feed);
    sigaction(SIGHUP, &before, nullptr);
    const std::size_t half = image.size() / 2;
    ASSERT_EQ(write(feed, image.data(), half), static_cast<ssize_t>(half));
    for (int i = 0; i < 3000; ++i) {
        const files_under_way under_way = new_files_of(pid, dir.path());
        if (under_way.named + under_way.unnamed == 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const files_under_way under_way = new_files_of(pid, dir.path());
    EXPECT_EQ(under_way.named + under_way.unnamed, 1U) << "the HEX under way as a new file";
    kill(pid, SIGHUP);
    const std::size_t rest = image.size() - half;
    EXPECT_EQ(write(feed, image.data() + half, rest), static_cast<ssize_t>(rest)) << "romblk-dump ended";
    close(feed);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(text_of(dir.path() / "old.hex").starts_with(":10000000")) << "replaced by the new HEX";
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Runs romblk-dump under strace with faults injected into its calls,
// counted from its first: where strace may trace the bare binary alone, as
// the sanitizers' runtime makes calls of its own.
class injected_dump : public testing::Test {
protected:
    void SetUp() override
    {
        if (!romblk_test::testing_bare_binary() || romblk_test::sanitized_build() || !romblk_test::on_path("strace") ||
            std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "needs the bare binary unsanitized, and strace that may trace";
        }
    }
};

TEST_F(injected_dump, a_read_error_part_way_leaves_the_earlier_outputs)
{
    const dump_edges_dir dir;
    // The image's second read fails: its first has the first 128 KiB.
    const auto run =
        shell(dir.path(), "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=2 \"$DUMP\" "
                          "-x old.hex -o old.bin big.3bn");
    EXPECT_EQ(run.err, "romblk-dump: read error on big.3bn: Input/output error\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
    EXPECT_EQ(text_of(dir.path() / "old.bin"), old_bin);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(dump, out_of_memory_leaves_the_earlier_outputs)
{
    if (!romblk_test::peak_memory_is_romblks()) {
        GTEST_SKIP() << "only the bare binary's memory is its own";
    }
    const dump_edges_dir dir;
    for (unsigned kib = 1024; kib <= 32768; kib += 32) {
        const auto run =
            shell(dir.path(), "ulimit -v " + std::to_string(kib) + " && exec \"$DUMP\" -x old.hex -o old.bin img.3bn");
        // Too small for the runtime itself, which dies before the program runs.
        // (glibc ends with 127 when it cannot set up its thread storage).
        if (run.status > 128 || run.status == 127) {
            continue;
        }
        if (run.status == 0) {
            break;
        }
        EXPECT_EQ(run.err, "romblk-dump: out of memory.\n") << kib << " KiB";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
        EXPECT_EQ(text_of(dir.path() / "old.bin"), old_bin);
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        return;
    }
    GTEST_SKIP() << "no address space gave out of memory before the run succeeded";
}

TEST_F(injected_dump, a_failed_write_to_the_report_store_is_trouble)
{
    const dump_edges_dir dir;
    // An image on standard input cannot be read again, so its report is
    // kept: the first write of the run is the store's, once it passes 1 MiB.
    const auto run =
        shell(dir.path(), "exec strace -o /dev/null -e trace=write -e inject=write:error=ENOSPC:when=1 \"$DUMP\" "
                          "-b - <big.3bn");
    EXPECT_EQ(run.err, "romblk-dump: can't keep the report in a temporary file: No space left on device\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << "no report with lines lost: " << run.out.size() << " bytes";
}

TEST_F(injected_dump, a_failed_read_back_of_the_report_store_is_trouble)
{
    const dump_edges_dir dir;
    // big.3bn on standard input takes four reads and the one that finds
    // its end; the sixth reads the block list back from its temporary file.
    const auto run =
        shell(dir.path(), "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=6 \"$DUMP\" "
                          "-x old.hex -b - <big.3bn");
    EXPECT_EQ(run.err, "romblk-dump: can't keep the report in a temporary file: Input/output error\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.find("sound"), std::string::npos) << "no verdict after lines lost";
    // What was written before the failure stands: the summary, and the
    // heading of the section that could not be read back, no line of it.
    EXPECT_TRUE(run.out.starts_with("standard input: ")) << run.out.substr(0, 200);
    EXPECT_EQ(run.out.find("  0x0000-0x000F "), std::string::npos) << run.out.substr(0, 200);
    EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
}

// A comparison whose first side's problem lines (20,000, past 1 MiB) fail
// to read back: what came before stands, the summary and the heading, then
// the reason; no verdict, no comparison.
TEST_F(injected_dump, a_comparisons_failed_read_back_stops_its_report_there)
{
    const dump_edges_dir dir;
    const auto run =
        shell(dir.path(), "python3 -c 'import sys; sys.stdout.buffer.write(b\"\\x55M1L2RM\" + "
                          "b\"\\x3c\\x01\\x00\\x10\\xaa\\x00\" * 20000 + b\"\\x78\\x00\\x00\")' >probs.3bn && "
                          "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=5 "
                          "\"$DUMP\" --compare probs.3bn probs.3bn");
    EXPECT_EQ(run.err, "romblk-dump: can't keep the report in a temporary file: Input/output error\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "probs.3bn: 120010 bytes, name M1L2RM, 20000 blocks, entry 0x0000\n20000 problems:\n");
}

// Standard output failing once, at its first write: trouble with its
// reason, and nothing written after it.
TEST_F(injected_dump, standard_output_failing_at_its_first_write_takes_nothing_more)
{
    const dump_edges_dir dir;
    const auto run = shell(dir.path(), "exec strace -o /dev/null -e trace=write -e inject=write:error=EIO:when=1 "
                                       "\"$DUMP\" -m img.3bn");
    EXPECT_EQ(run.err, "romblk-dump: write error on standard output: Input/output error\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // A report of many writes (3,000 block lines, kept in memory) takes
    // none after the one that failed, so that no reader sees a text whole
    // from its end with a hole inside.
    std::vector<romblk_test::block> blocks;
    for (std::size_t i = 0; i < 3000; ++i) {
        blocks.push_back({static_cast<std::uint16_t>(i * 256), bytes(256, static_cast<std::uint8_t>(i))});
    }
    romblk_test::write_file(dir.path() / "mid.3bn", romblk_test::build_image(blocks));
    const auto many = shell(dir.path(), "exec strace -o /dev/null -e trace=write -e inject=write:error=EIO:when=1 "
                                        "\"$DUMP\" -b mid.3bn");
    EXPECT_EQ(many.err, "romblk-dump: write error on standard output: Input/output error\n");
    EXPECT_EQ(many.status, 2);
    EXPECT_EQ(many.out, "");
}

// A store that cannot be rewound, or whose load map cannot be read back,
// is trouble with the system's reason, never a report cut short.
TEST_F(injected_dump, a_failed_rewind_or_load_map_read_back_is_trouble)
{
    const dump_edges_dir dir;
    // A load map past 1 MiB: 20,000 ranges of one block each.
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"rewind", "exec strace -o /dev/null -e trace=lseek -e inject=lseek:error=EIO:when=1 \"$DUMP\" -b - <big.3bn"},
        {"load_map_read_back",
         "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=6 \"$DUMP\" - <big.3bn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = shell(dir.path(), c.script);
        EXPECT_EQ(run.err, "romblk-dump: can't keep the report in a temporary file: Input/output error\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out.find("sound"), std::string::npos) << "no verdict after lines lost";
    }
}

// A named image's block list and load map come from later readings of it:
// a later reading that fails, or that finds the image changed since the
// first, is trouble, and the report stops where the failed section begins.
TEST_F(injected_dump, a_later_reading_that_fails_or_finds_the_image_changed_is_trouble)
{
    const std::string read_error = "romblk-dump: read error on big.3bn: Input/output error\n";
    const std::string changed = "romblk-dump: big.3bn changed while it was read; its report is not of one file\n";
    // The first rewind is held half a second, while the change is made.
    const auto held = [](const std::string& change) {
        return "{ sleep 0.2; " + change +
               "; } & strace -o /dev/null -e trace=lseek -e inject=lseek:delay_enter=500000:when=1 \"$DUMP\" "
               "-b big.3bn; s=$?; wait; exit $s";
    };
    const struct {
        const char* name;
        std::string script;
        std::string err;
    } cases[] = {
        {"rewind", "exec strace -o /dev/null -e trace=lseek -e inject=lseek:error=EIO:when=1 \"$DUMP\" -b big.3bn",
         read_error},
        // Four reads and the one that finds the end, then the block list's.
        {"block_list", "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=6 \"$DUMP\" -b big.3bn",
         read_error},
        {"load_map", "exec strace -o /dev/null -e trace=read -e inject=read:error=EIO:when=6 \"$DUMP\" big.3bn",
         read_error},
        {"a_byte_changed_in_place", held("printf '\\125' | dd of=big.3bn bs=1 seek=12 conv=notrunc status=none"),
         changed},
        {"a_byte_added", held("printf '\\0' >>big.3bn"), changed},
        {"only_its_date", held("touch -d 2001-01-01 big.3bn"), changed},
        // Through a mapping whose page is dirty already the kernel dates no
        // write: a block's byte and its checksum changed alike leave the
        // size, the counts and the dates as they were, and only the blocks
        // tell the readings apart.
        {"a_sound_block_changed_undated",
         "python3 -c 'import mmap, time\n"
         "f = open(\"big.3bn\", \"r+b\"); m = mmap.mmap(f.fileno(), 0)\n"
         "m[11] = m[11]; m[27] = m[27]; open(\"ready\", \"w\").close(); time.sleep(0.3)\n"
         "m[11] = (m[11] + 1) % 256; m[27] = (m[27] + 1) % 256; time.sleep(0.5)' & "
         "while [ ! -e ready ]; do sleep 0.01; done; "
         "strace -o /dev/null -e trace=lseek -e inject=lseek:delay_enter=500000:when=1 \"$DUMP\" -b big.3bn; "
         "s=$?; wait; exit $s",
         changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dump_edges_dir fresh;
        const auto run = shell(fresh.path(), c.script);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.starts_with("big.3bn: 420010 bytes")) << run.out.substr(0, 200);
        EXPECT_EQ(run.out.find("sound"), std::string::npos) << "no verdict after a section lost";
    }
}

// A ROM's image is short: it is read once, its report kept meanwhile; and
// a long image whose load map fits in memory is read once for it, so that
// a rewind that would fail is never tried.
TEST_F(injected_dump, a_short_image_or_a_short_load_map_is_read_once)
{
    const dump_edges_dir dir;
    const auto run = shell(dir.path(), "exec strace -o /dev/null -e trace=lseek -e inject=lseek:error=EIO:when=1 "
                                       "\"$DUMP\" -b -m img.3bn");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("load map:"), std::string::npos);
    // 1,100 blocks of 256 bytes in a row: 287 KB, and one range that wraps.
    const auto long_one = shell(
        dir.path(),
        "python3 -c 'import sys\n"
        "def blk(a): return bytes([0x3C, 0, a & 255, a >> 8]) + bytes(256) + bytes([((a & 255) + (a >> 8)) & 255])\n"
        "sys.stdout.buffer.write(b\"\\x55M1L2RM\" + b\"\".join(blk((i * 256) & 0xFFFF) for i in range(1100)) + "
        "b\"\\x78\\x00\\x00\")' >long.3bn && [ $(wc -c <long.3bn) -gt 262144 ] && "
        "exec strace -o /dev/null -e trace=lseek -e inject=lseek:error=EIO:when=1 \"$DUMP\" -m long.3bn");
    EXPECT_EQ(long_one.err, "");
    EXPECT_EQ(long_one.status, 0);
    EXPECT_NE(long_one.out.find("  0x0000-0x4BFF   281600 bytes    1100 blocks\n      longer than 64 KiB"),
              std::string::npos)
        << long_one.out.substr(0, 400);
}

// The sections a named image makes by reading it again are the very ones
// an image read once from a pipe keeps meanwhile: -b, -m and -c, with
// problems, the filler and a range that covers another among them.
TEST(dump, a_named_image_reports_what_a_piped_one_does)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "the shell runs the program itself, not a wrapper";
    }
    const dump_edges_dir dir;
    const auto run = shell(dir.path(), "cat big.3bn big.3bn >two.3bn && for f in big.3bn two.3bn; do "
                                       "\"$DUMP\" -b -m -c $f | tail -n +2 >named; "
                                       "cat $f | \"$DUMP\" -b -m -c - | tail -n +2 >piped; "
                                       "cmp named piped || exit 9; [ $(wc -l <named) -gt 40000 ] || exit 8; done");
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(dump, reads_an_image_only_once_romblk_has_written_it)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "wrappers start slower than the runs last";
    }
    const dump_edges_dir dir;
    romblk_test::write_file(
        dir.path() / "big.hex",
        romblk_test::repeat(romblk_test::hex_file(romblk_test::rom_pattern(0x10000), 0, 255, "\n"), 16));
    ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"big.hex"}).status, 0);
    for (int round = 0; round < 20; ++round) {
        const auto run = shell(dir.path(), "\"$ROMBLK\" big.hex & \"$DUMP\" -q; s=$?; wait $! || exit 9; exit $s");
        ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
    }
}

} // namespace

namespace {

// A Linux path as wine's Z: drive names it.
std::string windows_path(const fs::path& path)
{
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

TEST(windows, names_are_one_file_whatever_their_case_link_or_redirection)
{
    if (!romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "Windows names, under wine";
    }
    const dump_edges_dir dir;
    fs::create_hard_link(dir.path() / "img.3bn", dir.path() / "hard.3bn");
    struct windows_case {
        std::vector<std::string> args;
        std::string err;
    };
    const windows_case cases[] = {
        {{"-x", "new.hex", "-o", "NEW.HEX", "img.3bn"}, "romblk-dump: -x and -o name the same file\n" + try_help},
        {{"-x", "old.hex", "-o", "OLD.hex", "img.3bn"}, "romblk-dump: -x and -o name the same file\n" + try_help},
        {{"-o", "hard.3bn", "img.3bn"}, "romblk-dump: hard.3bn is the image being read; not writing it.\n"},
        {{"-o", "IMG.3BN", "img.3bn"}, "romblk-dump: IMG.3BN is the image being read; not writing it.\n"},
        {{"-x", "old.hex", "-o", "\\\\?\\" + windows_path(dir.path() / "old.hex"), "img.3bn"},
         "romblk-dump: -x and -o name the same file\n" + try_help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = romblk_test::run_dump(dir.path(), c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
        EXPECT_FALSE(fs::exists(dir.path() / "new.hex"));
    }
    EXPECT_EQ(romblk_test::read_file(dir.path() / "img.3bn"), dir.image());
    // cmd holds its redirection open: romblk still names it for what it is.
    auto command = romblk_test::program_command();
    const std::string program = windows_path(command.back());
    command.back() = "cmd";
    const auto redirected = romblk_test::run_in(dir.path(), command, {"/c", program + " rom.hex > m1l2rom.3bn"});
    EXPECT_EQ(redirected.err, "romblk: standard output and m1l2rom.3bn are the same file.\n");
    EXPECT_EQ(redirected.status, 1);
}

// The new files a Windows run makes beside its outputs.
std::vector<std::string> windows_new_files(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) {
            found.push_back(name);
        }
    }
    return found;
}

// What the Windows build keeps of a replaced file, under wine: a new file
// as any other (never hidden), both names of a hard link (a copy in place),
// and a folder past MAX_PATH.
TEST(windows, replaced_outputs_are_plain_keep_their_links_and_take_long_folders)
{
    if (!romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "Windows files, under wine";
    }
    const dump_edges_dir dir;
    auto command = romblk_test::program_command();
    command.back() = "cmd";
    const auto fresh = romblk_test::run_dump(dir.path(), {"-q", "-x", "new.hex", "img.3bn"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    const auto attributes = romblk_test::run_in(dir.path(), command, {"/c", "attrib new.hex"});
    const std::string flags = attributes.out.substr(0, attributes.out.find(':'));
    EXPECT_EQ(flags.find('H'), std::string::npos) << attributes.out;

    fs::create_hard_link(dir.path() / "old.hex", dir.path() / "other.hex");
    const auto linked = romblk_test::run_dump(dir.path(), {"-q", "-x", "old.hex", "img.3bn"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(text_of(dir.path() / "other.hex").starts_with(":03010000010203")) << "both names take the new bytes";
    EXPECT_TRUE(fs::equivalent(dir.path() / "old.hex", dir.path() / "other.hex"));
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});

    // A working folder of 255 characters: its hidden names pass MAX_PATH.
    const fs::path near_limit = dir.path() / std::string(255 - windows_path(dir.path()).size() - 1, 'n');
    fs::create_directory(near_limit);
    fs::copy_file(dir.path() / "img.3bn", near_limit / "img.3bn");
    const auto near = romblk_test::run_dump(near_limit, {"-q", "-x", "o.hex", "-o", "o.bin", "img.3bn"});
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_TRUE(text_of(near_limit / "o.hex").starts_with(":03010000010203"));
    EXPECT_EQ(windows_new_files(near_limit), std::vector<std::string>{});
    // Windows starts no program in a folder past MAX_PATH: the names are.
    fs::path deep;
    while (windows_path(dir.path() / deep).size() < 300) {
        deep /= std::string(60, 'd');
    }
    fs::create_directories(dir.path() / deep);
    const auto long_folder = romblk_test::run_dump(
        dir.path(), {"-q", "-x", (deep / "o.hex").string(), "-o", (deep / "o.bin").string(), "img.3bn"});
    EXPECT_EQ(long_folder.status, 0) << long_folder.err;
    deep = dir.path() / deep;
    EXPECT_TRUE(text_of(deep / "o.hex").starts_with(":03010000010203"));
    EXPECT_EQ(fs::file_size(deep / "o.bin"), 0x4202U - 0x0100U);
}

TEST(windows, ctrl_c_mid_write_leaves_no_file_and_ends_as_interrupted)
{
    if (!romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "the console's Ctrl-C, under wine";
    }
    const dump_edges_dir dir;
    const bytes image = *romblk_test::read_file(dir.path() / "big.3bn");
    int feed = -1;
    const pid_t pid = spawn_dump(dir.path(), {"-x", "old.hex", "-o", "old.bin", "-"}, feed);
    ASSERT_EQ(write(feed, image.data(), image.size() / 2), static_cast<ssize_t>(image.size() / 2));
    for (int i = 0; i < 3000 && windows_new_files(dir.path()).size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(windows_new_files(dir.path()).size(), 2U) << "both outputs under way as new files";
    // wine makes SIGINT the console's Ctrl-C.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(feed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_EQ(text_of(dir.path() / "old.hex"), old_hex);
    EXPECT_EQ(text_of(dir.path() / "old.bin"), old_bin);
    EXPECT_EQ(windows_new_files(dir.path()), std::vector<std::string>{});
}

} // namespace
