// SPDX-License-Identifier: MIT
// The program at the edges a shell, a disk and another system reach:
// closed standard streams, broken pipes, the image as its own input, read
// and close errors injected with strace, and names outside ASCII.

#include "image_format.h"
#include "intel_hex.h"
#include "records.h"
#include "run_program.h"
#include "warnings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using romblk_test::bad_crlf;
using romblk_test::four_crlf;

namespace fs = std::filesystem;
using romblk_test::block;
using romblk_test::build_image;
using romblk_test::bytes;
using romblk_test::repeat;
using romblk_test::with_filler;

const bytes filler_only = build_image(with_filler({}));

// n blocks of the four_crlf bytes at 0x0000, one for each repeated record.
std::vector<block> fours(std::size_t n)
{
    return std::vector<block>(n, block{0x0000, {1, 2, 3, 4}});
}

std::string warnings_for(std::size_t first, std::size_t last)
{
    std::string text;
    for (std::size_t line = first; line <= last; ++line) {
        text += romblk_test::checksum_warning(line);
    }
    return text;
}

struct stream_case {
    const char* name;
    romblk_test::run_setup setup;
};

void PrintTo(const stream_case& c, std::ostream* os)
{
    *os << c.name;
}

const stream_case stream_cases[] = {
    {"stdin_and_stderr_closed", romblk_test::with_closed({0, 2})},
    {"stdout_and_stderr_closed", romblk_test::with_closed({1, 2})},
    {"all_three_closed", romblk_test::with_closed({0, 1, 2})},
    {"stderr_a_pipe_closed_after_one_line",
     [] {
         romblk_test::run_setup setup;
         setup.stderr_pipe_closed_after_one_line = true;
         return setup;
     }()},
};

class standard_streams : public testing::TestWithParam<stream_case> {};

TEST_P(standard_streams, image_is_the_one_a_normal_run_writes)
{
    const auto& c = GetParam();
    if (!c.setup.closed.empty() && !romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "closed descriptors would go to the program romblk runs under, or to wine";
    }
    // Thousands of warnings, so that standard error is written long after
    // its reader has gone.
    const std::string input = four_crlf + repeat(bad_crlf, 20000);
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "rom.hex", input);
    const auto normal = romblk_test::run_romblk(dir.path(), {"rom.hex"});
    ASSERT_EQ(normal.status, 0);
    const auto expected = romblk_test::read_file(dir.path() / "m1l2rom.3bn").value();
    fs::remove(dir.path() / "m1l2rom.3bn");

    const auto run = romblk_test::run_romblk(dir.path(), {"rom.hex"}, c.setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), expected);
    EXPECT_EQ(romblk_test::read_file(dir.path() / "rom.hex"), romblk_test::from_string(input));
    if (c.setup.stderr_pipe_closed_after_one_line) {
        EXPECT_EQ(run.err, "warning: checksum error on line 2\n");
    }
}

INSTANTIATE_TEST_SUITE_P(romblk, standard_streams, testing::ValuesIn(stream_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// What each of the descriptors 0, 1 and 2 of the process other than this
// one that holds file open names; waits up to ten seconds for one to appear.
std::vector<std::string> standard_descriptors_of_the_holder(const fs::path& file)
{
    const std::string self = std::to_string(getpid());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& process : fs::directory_iterator("/proc", ec)) {
            const std::string pid = process.path().filename();
            if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            for (const auto& fd : fs::directory_iterator(process.path() / "fd", ec)) {
                if (fs::read_symlink(fd.path(), ec) == file) {
                    std::vector<std::string> names;
                    for (const char* standard : {"0", "1", "2"}) {
                        names.push_back(fs::read_symlink(process.path() / "fd" / standard, ec).string());
                    }
                    return names;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(romblk, files_never_take_a_closed_standard_descriptor)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "closed descriptors would go to the program romblk runs under, or to wine";
    }
    for (const std::vector<int>& closed : {std::vector<int>{0, 2}, {1, 2}, {0, 1, 2}, {2}}) {
        SCOPED_TRACE("closed: " + testing::PrintToString(closed));
        const romblk_test::temp_dir dir;
        const fs::path fifo = fs::canonical(dir.path()) / "rom.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> standard;
        // romblk waits on the FIFO with both its files open, the image created.
        std::thread writer([&] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            for (int i = 0; i < 1000 && !fs::exists(fifo.parent_path() / "m1l2rom.3bn"); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            standard = standard_descriptors_of_the_holder(fifo);
            const std::string text = four_crlf + bad_crlf;
            EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(fd);
        });
        const auto run = romblk_test::run_romblk(dir.path(), {"rom.fifo"}, romblk_test::with_closed(closed));
        writer.join();
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(standard.size(), 3U);
        for (const int fd : closed) {
            // The placeholder: the root directory, which reads as no file and takes no writes.
            EXPECT_EQ(standard[static_cast<std::size_t>(fd)], "/") << "descriptor " << fd;
        }
        EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"),
                  build_image(with_filler({{0x0000, {1, 2, 3, 4}}, {0x0010, {0x55}}})));
    }
}

TEST(romblk, closed_stderr_still_gives_the_status_of_a_failure)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "closed descriptors would go to the program romblk runs under, or to wine";
    }
    const romblk_test::temp_dir dir;
    const auto run = romblk_test::run_romblk(dir.path(), {"missing.hex"}, romblk_test::with_closed({0, 1, 2}));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(dir.path() / "m1l2rom.3bn"));
}

struct same_file_case {
    const char* name;
    // The argument, and how the name it gives is made.
    std::string arg;
    enum { itself, symbolic, hard, image_is_a_link } link;
};

void PrintTo(const same_file_case& c, std::ostream* os)
{
    *os << c.name;
}

const same_file_case same_file_cases[] = {
    {"the_image_itself", "m1l2rom.3bn", same_file_case::itself},
    {"the_image_by_a_dotted_path", "./m1l2rom.3bn", same_file_case::itself},
    {"a_symbolic_link_to_it", "rom link.hex", same_file_case::symbolic},
    {"a_hard_link_to_it", "hard.hex", same_file_case::hard},
    {"the_image_a_link_to_the_input", "rom.hex", same_file_case::image_is_a_link},
};

class same_file : public testing::TestWithParam<same_file_case> {};

TEST_P(same_file, is_refused_and_left_alone)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    const fs::path image = dir.path() / "m1l2rom.3bn";
    if (c.link == same_file_case::image_is_a_link) {
        romblk_test::write_file(dir.path() / c.arg, four_crlf);
        fs::create_symlink(c.arg, image);
    } else {
        romblk_test::write_file(image, four_crlf);
    }
    if (c.link == same_file_case::symbolic) {
        fs::create_symlink("m1l2rom.3bn", dir.path() / c.arg);
    } else if (c.link == same_file_case::hard) {
        fs::create_hard_link(image, dir.path() / c.arg);
    }
    const auto run = romblk_test::run_romblk(dir.path(), {c.arg});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: " + c.arg + " and m1l2rom.3bn are the same file.\n");
    EXPECT_EQ(romblk_test::read_file(image), romblk_test::from_string(four_crlf));
}

INSTANTIATE_TEST_SUITE_P(romblk, same_file, testing::ValuesIn(same_file_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct name_case {
    const char* name;
    std::string file;
};

void PrintTo(const name_case& c, std::ostream* os)
{
    *os << c.name;
}

const name_case name_cases[] = {
    {"latin_accents", "r\xC3\xA9sum\xC3\xA9 \xC3\xBC.hex"},
    {"greek", "\xCE\xB1.hex"},
    {"cyrillic", "\xD0\xBF\xD0\xB7\xD1\x83.hex"},
    {"japanese", "\xE3\x83\xAD\xE3\x83\xA0.hex"},
    {"emoji", "\xF0\x9F\x92\xBE.hex"},
};

class names : public testing::TestWithParam<name_case> {};

TEST_P(names, open_exactly_the_named_file)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    // Decoys that a lossy mapping of the name to a code page would open.
    for (const char* decoy : {"a.hex", "resume u.hex", "?.hex", "_.hex"}) {
        romblk_test::write_file(dir.path() / decoy, romblk_test::hex_record_line(0x00, 0x0000, {9, 9}));
    }
    romblk_test::write_file(dir.path() / c.file, four_crlf);
    const auto run = romblk_test::run_romblk(dir.path(), {c.file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler(fours(1))));
}

TEST_P(names, a_missing_one_is_named_in_utf8)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "a.hex", four_crlf);
    const std::string missing = "no " + c.file;
    const auto run = romblk_test::run_romblk(dir.path(), {missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romblk: can't open " + missing + " for reading.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "m1l2rom.3bn"));
}

INSTANTIATE_TEST_SUITE_P(romblk, names, testing::ValuesIn(name_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(romblk, ctrl_z_then_an_endless_fifo)
{
    if (romblk_test::testing_windows_build()) {
        GTEST_SKIP() << "needs a FIFO";
    }
    const romblk_test::temp_dir dir;
    const fs::path fifo = dir.path() / "rom.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&fifo] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        const std::string head = four_crlf + "\x1A";
        const std::string more(4096, ':');
        bool open_end = write(fd, head.data(), head.size()) > 0;
        // Fed until the reader goes away, for a minute at most.
        const auto stop = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (open_end && std::chrono::steady_clock::now() < stop) {
            open_end = write(fd, more.data(), more.size()) > 0;
        }
        close(fd);
    });
    const auto run = romblk_test::run_romblk(dir.path(), {"rom.fifo"});
    writer.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler(fours(1))));
}

// Runs the program under strace with faults injected into its system calls;
// skips where strace is missing or may not trace.
class injected : public testing::Test {
protected:
    void SetUp() override
    {
        if (!romblk_test::testing_bare_binary()) {
            GTEST_SKIP() << "injects faults into the bare binary only";
        }
        if (romblk_test::sanitized_build()) {
            GTEST_SKIP() << "LeakSanitizer does not run under ptrace";
        }
        if (!romblk_test::on_path("strace")) {
            GTEST_SKIP() << "strace is not installed";
        }
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "strace may not trace here";
        }
    }

    // The system calls of a clean run on in.hex, one line each.
    std::vector<std::string> trace(const romblk_test::temp_dir& dir)
    {
        const fs::path log = dir.path() / "trace.log";
        romblk_test::run_in(dir.path(),
                            {"strace", "-f", "-o", log.string(), "-e", "trace=openat,open,read,write,close"},
                            {romblk_test::program_command().front(), "in.hex"});
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        fs::remove(dir.path() / "m1l2rom.3bn");
        return lines;
    }

    // The number strace counts a call by (1 for the first of its kind) of
    // the nth call of that kind on the named file, after its opening.
    static int call_number(const std::vector<std::string>& lines, const std::string& call, const std::string& file,
                           int nth)
    {
        int of_kind = 0;
        int on_file = 0;
        std::string fd;
        for (const auto& line : lines) {
            // The opening that succeeds: a new image is looked for before it is created.
            if (fd.empty() && line.find("\"" + file + "\"") != std::string::npos &&
                !line.substr(line.rfind("= ") + 2).starts_with("-")) {
                fd = line.substr(line.rfind("= ") + 2);
            }
            const auto at = line.find(call + "(");
            if (at == std::string::npos) {
                continue;
            }
            ++of_kind;
            const std::string args = line.substr(at + call.size() + 1);
            if (!fd.empty() && (args.starts_with(fd + ",") || args.starts_with(fd + ")")) && ++on_file == nth) {
                return of_kind;
            }
        }
        return -1;
    }

    // Runs the program with the nth call of its kind on the named file
    // failing with error; made says whether a clean run makes that call at
    // all (one it never makes cannot fail).
    romblk_test::program_run run_failing(const romblk_test::temp_dir& dir, const std::string& call,
                                         const std::string& file, int nth, bool made = true,
                                         const std::string& error = "EIO")
    {
        const auto lines = trace(dir);
        const int number = call_number(lines, call, file, nth);
        EXPECT_EQ(number > 0, made) << call << " number " << nth << " on " << file;
        const std::string inject =
            "inject=" + call + ":error=" + error + ":when=" + std::to_string(made ? number : 65535);
        return romblk_test::run_in(dir.path(), {"strace", "-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", inject},
                                   {romblk_test::program_command().front(), "in.hex"});
    }
};

struct read_error_case {
    const char* name;
    std::string input;
    // Which read of the input fails, 1 for the first; past a 0x1A none is made.
    int failing_read;
    bool read_made;
    std::vector<block> blocks;
    std::string err;
    int status;
};

void PrintTo(const read_error_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string read_error = "romblk: read error on in.hex\n";
const read_error_case read_error_cases[] = {
    {"first_read", four_crlf + bad_crlf, 1, true, {}, read_error + romblk_test::no_record_warning("in.hex"), 1},
    {"second_read_after_whole_lines",
     bad_crlf + four_crlf + bad_crlf,
     2,
     true,
     {{0x0010, {0x55}}, {0, {1, 2, 3, 4}}, {0x0010, {0x55}}},
     warnings_for(1, 1) + warnings_for(3, 3) + read_error,
     1},
    {"second_read_drops_a_last_line_without_its_lf",
     bad_crlf + four_crlf + ":0100100055AA",
     2,
     true,
     {{0x0010, {0x55}}, {0, {1, 2, 3, 4}}},
     warnings_for(1, 1) + read_error,
     1},
    {"second_read_after_a_first_that_began_with_lf",
     "\n" + bad_crlf + ":0100100055AA",
     2,
     true,
     {{0x0010, {0x55}}},
     warnings_for(1, 1) + read_error,
     1},
    {"ctrl_z_before_the_failing_read",
     bad_crlf + four_crlf + "\x1A" + bad_crlf,
     2,
     false,
     {{0x0010, {0x55}}, {0, {1, 2, 3, 4}}},
     warnings_for(1, 1),
     0},
    {"later_read_of_a_large_input", bad_crlf + repeat(four_crlf, 20000), 3, true,
     [] {
         // The piece of line read when the error came is not examined.
         std::vector<block> blocks{{0x0010, {0x55}}};
         const auto more = fours((2 * 131072 - bad_crlf.size()) / four_crlf.size());
         blocks.insert(blocks.end(), more.begin(), more.end());
         return blocks;
     }(),
     warnings_for(1, 1) + read_error, 1},
    {"ctrl_z_in_the_first_read_of_a_large_input", four_crlf + "\x1A" + repeat(four_crlf, 20000), 2, false, fours(1), "",
     0},
    {"ctrl_z_after_the_failing_read", repeat(four_crlf, 20000) + "\x1A", 2, true, fours(131072 / 21), read_error, 1},
};

class read_errors : public injected, public testing::WithParamInterface<read_error_case> {};

TEST_P(read_errors, lines_read_whole_first_then_the_error)
{
    const auto& c = GetParam();
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "in.hex", c.input);
    const auto run = run_failing(dir, "read", "in.hex", c.failing_read, c.read_made);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler(c.blocks)));
}

INSTANTIATE_TEST_SUITE_P(romblk, read_errors, testing::ValuesIn(read_error_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(injected, failed_write_or_close_of_the_image_is_a_write_error)
{
    for (const std::string call : {"write", "close"}) {
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "in.hex", four_crlf);
        const auto run = run_failing(dir, call, "m1l2rom.3bn", 1);
        EXPECT_EQ(run.status, 1) << call;
        EXPECT_EQ(run.err, "romblk: write error on m1l2rom.3bn\n") << call;
    }
}

// A signal that interrupts a read or a write is no error: the call is made
// again. The interrupted read comes first, so that a later end of input
// meets the errno it left behind.
TEST_F(injected, interrupted_read_or_write_is_made_again)
{
    for (const auto& [call, file] : {std::pair{"read", "in.hex"}, std::pair{"write", "m1l2rom.3bn"}}) {
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "in.hex", four_crlf);
        const auto run = run_failing(dir, call, file, 1, true, "EINTR");
        EXPECT_EQ(run.status, 0) << call;
        EXPECT_EQ(run.err, "") << call;
        EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler(fours(1)))) << call;
    }
}

// A read of nothing ends the input, as a terminal's Ctrl-D does, even
// after the first byte of what might be a mark: what a pipe brings after
// it is not read.
TEST_F(injected, an_end_of_input_after_a_marks_first_byte_is_the_end)
{
    const romblk_test::temp_dir dir;
    const auto run = romblk_test::run_in(
        dir.path(), {"sh", "-c"},
        {"(printf '\\357'; sleep 0.3; printf '\\n:0100000041BE\\n:00000001FF\\n') | strace -o /dev/null -f "
         "-e trace=read -e inject=read:retval=0:when=2 \"" +
         romblk_test::program_command().front() + "\" /dev/stdin"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "warning: no record in /dev/stdin; the image holds the ROM filler alone\n");
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), build_image(with_filler({})));
}

// An image of two buffers' worth whose first write fails: a later write that
// succeeds must not make the run a success.
TEST_F(injected, failed_first_write_of_a_large_image_stays_a_write_error)
{
    const romblk_test::temp_dir dir;
    std::string text;
    // One-byte records at every other address, wrapping: a block each, 1.2 MB.
    for (unsigned i = 0; i < 200000; ++i) {
        text += romblk_test::hex_record_line(0x00, static_cast<std::uint16_t>(2 * i), {0x5A}, "\n");
    }
    romblk_test::write_file(dir.path() / "in.hex", text);
    const auto run = run_failing(dir, "write", "m1l2rom.3bn", 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, romblk_test::filler_warnings_every_other_address() + "romblk: write error on m1l2rom.3bn\n");
}

} // namespace

namespace {

// A run from a shell, as a hostile or unlucky host sets it up: $ROMBLK is
// the program, rom.hex holds four_crlf bytes at 0, bad_crlf.hex one record with a bad_crlf
// checksum, and m1l2rom.3bn starts as old_image (or a link, per setup).
struct host_case {
    const char* name;
    std::string script;
    int status;
    std::string err;
    // What m1l2rom.3bn holds afterwards: the old image, the new one, the
    // start of big.hex's image as far as a limit let it be written, or these bytes.
    enum { old_image, new_image, bad_image, big_image_cut_short, bytes_given } image;
    bytes given;
    // Made first in the folder: a link m1l2rom.3bn -> target, the target with old_image if it exists.
    std::string link_target;
    bool target_exists = false;
};

void PrintTo(const host_case& c, std::ostream* os)
{
    *os << c.name;
}

const bytes old_image = romblk_test::from_string("an older image, longer than the new one will be, "
                                                 "which must not be left behind or changed: " +
                                                 std::string(5000, 'x'));
const bytes new_image = build_image(with_filler({{0x0000, {1, 2, 3, 4}}}));
const bytes bad_image = build_image(with_filler({{0x0010, {0x55}}}));
// The image of big.hex: 12 KiB from 0x0000, which runs on into the filler.
const bytes big_image = [] {
    std::vector<block> blocks;
    const bytes rom = romblk_test::rom_pattern(0x3000);
    for (std::size_t at = 0; at < rom.size(); at += 256) {
        blocks.push_back({static_cast<std::uint16_t>(at), bytes(rom.begin() + static_cast<std::ptrdiff_t>(at),
                                                                rom.begin() + static_cast<std::ptrdiff_t>(at + 256))});
    }
    return build_image(with_filler(blocks));
}();
// Runs the script in a mount namespace whose /dev is an empty tmpfs, in a
// user namespace of its own where only that is allowed; 77 where neither
// can be had.
const std::string without_dev = "if unshare -m true 2>/dev/null; then ns=-m; "
                                "elif unshare -rm true 2>/dev/null; then ns=-rm; "
                                "else echo neither unshare -m nor unshare -rm works >&2; exit 77; fi; "
                                "unshare $ns sh -c 'mount -t tmpfs none /dev || "
                                "{ echo no tmpfs can be mounted on /dev >&2; exit 77; }; ";

const host_case host_cases[] = {
    {"a_larger_old_image_is_replaced_whole", "exec \"$ROMBLK\" rom.hex", 0, "", host_case::new_image, {}, "", false},
    {"no_dev_with_stdin_and_stderr_closed",
     without_dev + "exec \"$ROMBLK\" bad_crlf.hex 0<&- 2>&-'",
     0,
     "",
     host_case::bad_image,
     {},
     "",
     false},
    {"no_dev_with_stdout_and_stderr_closed",
     without_dev + "exec \"$ROMBLK\" bad_crlf.hex 1>&- 2>&-'",
     0,
     "",
     host_case::bad_image,
     {},
     "",
     false},
    {"no_dev_with_all_three_closed_the_input_still_read",
     without_dev + "exec \"$ROMBLK\" bad_crlf.hex <&- >&- 2>&-'",
     0,
     "",
     host_case::bad_image,
     {},
     "",
     false},
    {"dev_stdin_while_stdin_is_closed",
     "exec \"$ROMBLK\" /dev/stdin <&-",
     1,
     "romblk: can't open /dev/stdin for reading.\n",
     host_case::old_image,
     {},
     "",
     false},
    {"dev_fd_0_while_stdin_is_closed",
     "exec \"$ROMBLK\" /dev/fd/0 <&-",
     1,
     "romblk: can't open /dev/fd/0 for reading.\n",
     host_case::old_image,
     {},
     "",
     false},
    {"proc_self_fd_2_while_stderr_is_closed",
     "exec \"$ROMBLK\" /proc/self/fd/2 2>&-",
     1,
     "",
     host_case::old_image,
     {},
     "",
     false},
    {"a_small_stack", "ulimit -s 128 && exec \"$ROMBLK\" rom.hex", 0, "", host_case::new_image, {}, "", false},
    {"a_file_size_limit",
     "ulimit -f 4 && exec \"$ROMBLK\" big.hex",
     1,
     "romblk: write error on m1l2rom.3bn\n",
     host_case::big_image_cut_short,
     {},
     "",
     false},
    {"a_dangling_link_is_not_followed",
     "exec \"$ROMBLK\" rom.hex",
     1,
     "romblk: can't open m1l2rom.3bn for writing.\n",
     host_case::bytes_given,
     {},
     "elsewhere.3bn",
     false},
    {"a_link_to_a_file_is_written_through",
     "exec \"$ROMBLK\" rom.hex",
     0,
     "",
     host_case::new_image,
     {},
     "target.3bn",
     true},
    {"stderr_appended_to_the_image",
     "exec \"$ROMBLK\" rom.hex 2>>m1l2rom.3bn",
     1,
     "",
     host_case::old_image,
     {},
     "",
     false},
    {"stderr_into_the_image",
     "exec \"$ROMBLK\" bad_crlf.hex 2>m1l2rom.3bn",
     1,
     "",
     host_case::bytes_given,
     {},
     "",
     false},
    {"stdout_into_the_image",
     "exec \"$ROMBLK\" rom.hex >m1l2rom.3bn",
     1,
     "romblk: standard output and m1l2rom.3bn are the same file.\n",
     host_case::bytes_given,
     {},
     "",
     false},
};

class hostile_host : public testing::TestWithParam<host_case> {};

TEST_P(hostile_host, never_leaves_a_wrong_image_with_status_0)
{
    const auto& c = GetParam();
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "the shell sets up the program itself, not a wrapper";
    }
    if (romblk_test::sanitized_build() && c.script.find("ulimit") != std::string::npos) {
        GTEST_SKIP() << "the sanitizers' runtime needs more than these limits";
    }
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "rom.hex", four_crlf);
    romblk_test::write_file(dir.path() / "bad_crlf.hex", bad_crlf);
    romblk_test::write_file(dir.path() / "big.hex", romblk_test::hex_file(romblk_test::rom_pattern(0x3000), 0, 16));
    const fs::path image = dir.path() / "m1l2rom.3bn";
    const fs::path target = dir.path() / c.link_target;
    if (c.link_target.empty()) {
        romblk_test::write_file(image, old_image);
    } else {
        fs::create_symlink(c.link_target, image);
        if (c.target_exists) {
            romblk_test::write_file(target, old_image);
        }
    }
    setenv("ROMBLK", romblk_test::program_command().front().c_str(), 1);
    const auto run = romblk_test::run_in(dir.path(), {"sh", "-c", c.script}, {});
    if (run.status == 77) {
        GTEST_SKIP() << "no mount namespace here: " << run.err;
    }
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    const bytes expected = c.image == host_case::old_image   ? old_image
                           : c.image == host_case::new_image ? new_image
                           : c.image == host_case::bad_image ? bad_image
                                                             : c.given;
    if (c.image == host_case::big_image_cut_short) {
        const auto written = romblk_test::read_file(image).value_or(bytes{});
        EXPECT_TRUE(!written.empty() && written.size() < big_image.size() &&
                    std::equal(written.begin(), written.end(), big_image.begin()))
            << written.size() << " bytes";
    } else if (c.link_target.empty() || c.target_exists) {
        EXPECT_EQ(romblk_test::read_file(c.link_target.empty() ? image : target), expected);
    } else {
        EXPECT_FALSE(fs::exists(target)) << "the dangling link was followed";
    }
    if (!c.link_target.empty()) {
        EXPECT_TRUE(fs::is_symlink(image));
    }
}

INSTANTIATE_TEST_SUITE_P(romblk, hostile_host, testing::ValuesIn(host_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(romblk, out_of_memory_leaves_the_old_image)
{
    if (!romblk_test::peak_memory_is_romblks()) {
        GTEST_SKIP() << "only the bare binary's memory is its own";
    }
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "rom.hex", four_crlf);
    romblk_test::write_file(dir.path() / "m1l2rom.3bn", old_image);
    setenv("ROMBLK", romblk_test::program_command().front().c_str(), 1);
    // The smallest address space the program starts in has no room for its
    // buffers: find it by steps well under their size.
    for (unsigned kib = 1024; kib <= 16384; kib += 128) {
        const auto run = romblk_test::run_in(
            dir.path(), {"sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$ROMBLK\" rom.hex"}, {});
        // Too small for the runtime itself, which dies before the program runs.
        // (glibc ends with 127 when it cannot set up its thread storage).
        if (run.status > 128 || run.status == 127) {
            continue;
        }
        EXPECT_EQ(run.err, "romblk: out of memory.\n") << kib << " KiB";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), old_image);
        return;
    }
    GTEST_SKIP() << "the program did not start in any address space tried";
}

TEST(romblk, two_runs_at_once_leave_one_whole_image)
{
    if (!romblk_test::testing_bare_binary()) {
        GTEST_SKIP() << "wrappers start slower than the runs last";
    }
    const romblk_test::temp_dir dir;
    // Two images of a few MiB, so that the runs overlap.
    const bytes first_rom = romblk_test::rom_pattern(0x10000);
    const bytes second_rom(0x8000, 0x77);
    romblk_test::write_file(dir.path() / "one.hex", repeat(romblk_test::hex_file(first_rom, 0, 32, "\n"), 40));
    romblk_test::write_file(dir.path() / "two.hex", repeat(romblk_test::hex_file(second_rom, 0x8000, 16, "\n"), 60));
    setenv("ROMBLK", romblk_test::program_command().front().c_str(), 1);
    bytes images[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(romblk_test::run_in(
                      dir.path(), {"sh", "-c", i == 0 ? "exec \"$ROMBLK\" one.hex" : "exec \"$ROMBLK\" two.hex"}, {})
                      .status,
                  0);
        images[i] = *romblk_test::read_file(dir.path() / "m1l2rom.3bn");
        fs::remove(dir.path() / "m1l2rom.3bn");
    }
    for (int round = 0; round < 10; ++round) {
        const auto run = romblk_test::run_in(
            dir.path(), {"sh", "-c", "\"$ROMBLK\" one.hex & \"$ROMBLK\" two.hex; a=$?; wait $! || exit 1; exit $a"},
            {});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = romblk_test::read_file(dir.path() / "m1l2rom.3bn");
        ASSERT_TRUE(image == images[0] || image == images[1]) << "round " << round << ": a mix of two runs";
    }
}

TEST(romblk, short_writes_go_on_where_they_stopped_and_a_write_of_nothing_is_an_error)
{
    if (!romblk_test::testing_bare_binary() || romblk_test::sanitized_build()) {
        GTEST_SKIP() << "the shim is preloaded into a plain dynamic build";
    }
    const romblk_test::temp_dir dir;
    romblk_test::write_file(dir.path() / "big.hex", romblk_test::hex_file(romblk_test::rom_pattern(0x3000), 0, 16));
    setenv("ROMBLK", ROMBLK_DYNAMIC_BINARY, 1);
    setenv("SHIM", ROMBLK_SHORT_WRITES_SHIM, 1);
    const auto partial = romblk_test::run_in(
        dir.path(), {"sh", "-c", "LD_PRELOAD=\"$SHIM\" ROMBLK_SHORT_WRITES=partial exec \"$ROMBLK\" big.hex"}, {});
    EXPECT_EQ(partial.status, 0) << partial.err;
    EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"), big_image);
    // A write that takes nothing would be tried for ever.
    const auto zero = romblk_test::run_in(
        dir.path(), {"sh", "-c", "LD_PRELOAD=\"$SHIM\" ROMBLK_SHORT_WRITES=zero exec timeout 20 \"$ROMBLK\" big.hex"},
        {});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, "romblk: write error on m1l2rom.3bn\n");
}

} // namespace

namespace {

// flock failing as file systems make it fail: once interrupted (taken
// again), unsupported (no locks there: the run goes on), an I/O error (a
// failure, never a silent success); for romblk's lock on the image and
// romblk-dump's on the image it reads.
TEST_F(injected, a_failing_lock_is_taken_again_gone_without_or_a_failure)
{
    struct lock_case {
        const char* error;
        int romblk_status;
        std::string romblk_err;
        int dump_status;
        std::string dump_err;
    };
    const lock_case cases[] = {
        {"EINTR", 0, "", 0, ""},
        {"EOPNOTSUPP", 0, "", 0, ""},
        {"ENOLCK", 0, "", 0, ""},
        {"EINVAL", 0, "", 0, ""},
        {"EIO", 1, "romblk: can't open m1l2rom.3bn for writing.\n", 2,
         "romblk-dump: can't open m1l2rom.3bn for reading: Input/output error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const romblk_test::temp_dir dir;
        romblk_test::write_file(dir.path() / "in.hex", four_crlf);
        const std::string inject = std::string("inject=flock:error=") + c.error + ":when=1";
        const auto run =
            romblk_test::run_in(dir.path(), {"strace", "-f", "-o", "/dev/null", "-e", "trace=flock", "-e", inject},
                                {romblk_test::program_command().front(), "in.hex"});
        EXPECT_EQ(run.err, c.romblk_err);
        EXPECT_EQ(run.status, c.romblk_status);
        if (c.romblk_status == 0) {
            EXPECT_EQ(romblk_test::read_file(dir.path() / "m1l2rom.3bn"),
                      build_image(with_filler({{0x0000, {1, 2, 3, 4}}})));
        }
        ASSERT_EQ(romblk_test::run_romblk(dir.path(), {"in.hex"}).status, 0);
        const auto dump =
            romblk_test::run_in(dir.path(), {"strace", "-f", "-o", "/dev/null", "-e", "trace=flock", "-e", inject},
                                {romblk_test::dump_command().front(), "-q"});
        EXPECT_EQ(dump.err, c.dump_err);
        EXPECT_EQ(dump.status, c.dump_status);
    }
}

} // namespace
