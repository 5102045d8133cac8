// Log slots, line prefixes by level, multi-line messages in the debug output and the log
// file, and switching the log file through LogFileName.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "system/sys.h"
#include "support/logcapture.h"

namespace {

// The debug output's form of one (prefix, line) pair.
std::string dbg(const std::string &prefix, const std::string &line)
{
    // The blank after the prefix is there even when the prefix is empty, so an empty line without
    // a prefix becomes three stars, two blanks and a newline.
    return "*** " + prefix + " " + line + "\n";
}

std::string read_file(FILE *f)
{
    std::fflush(f);
    // The log may still be using this stream. Rewinding is needed to read what was just written,
    // and it also satisfies the C rule of repositioning between writing and reading.
    std::rewind(f);
    std::string s;
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        s += static_cast<char>(c);
    }
    return s;
}

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Log slots are global and outlast a test. Closing them here lets each test count on its
        // first log_open returning 0.
        log_close_all();
        log_lines.clear();
        previous_hook = sys_set_debug_hook(log_capture);
    }
    void TearDown() override { sys_set_debug_hook(previous_hook); }
    sys_debug_hook_t previous_hook = nullptr;
};

TEST_F(LogTest, SlotsAreReusedLowestFirst)
{
    EXPECT_EQ(log_open("A"), 0);
    EXPECT_EQ(log_open("B"), 1);
    EXPECT_EQ(log_close(0), 0);
    EXPECT_EQ(log_open("D"), 0);
    // Slot 0 was taken again by "D" and slot 1 still belongs to "B", so the next free slot is 2.
    EXPECT_EQ(log_open("E"), 2);
    EXPECT_EQ(log_close(0), 0);
    EXPECT_EQ(log_close(0), -1);
    EXPECT_EQ(log_close(7), -1);
    EXPECT_EQ(log_message(0, "to a closed slot"), -1);
    EXPECT_EQ(log_message(LOG_ERR, "dropped"), -1);
    log_close_all();
    EXPECT_EQ(log_message(1, "after close_all"), -1);
    // Refused messages must leave nothing in the debug output, not even a bare prefix.
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(LogTest, PrefixesByLogAndLevel)
{
    const log_t drive = log_open("Drive");
    // A log with an empty name has no prefix at all: even the "Error - " part is missing from its
    // lines. LOG_DEFAULT behaves the same way for warnings.
    const log_t unnamed = log_open("");
    EXPECT_EQ(log_message(drive, "m%d", 1), 0);
    EXPECT_EQ(log_warning(drive, "w"), 0);
    EXPECT_EQ(log_error(drive, "e"), 0);
    EXPECT_EQ(log_error(unnamed, "bare"), 0);
    EXPECT_EQ(log_warning(LOG_DEFAULT, "plain"), 0);
    EXPECT_EQ(log_message_default("def"), 0);
    const std::vector<std::string> expected = {
        dbg("Drive: ", "m1"), dbg("Drive: Warning - ", "w"), dbg("Drive: Error - ", "e"),
        dbg("", "bare"),      dbg("", "plain"),                dbg("", "def"),
    };
    EXPECT_EQ(log_lines, expected);
}

TEST_F(LogTest, MultiLineMessagesSplitInTheDebugOutputOnly)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(log_set_file(f), 0);
    // A null stream is refused and the current one stays in use, which the final read from f
    // confirms.
    EXPECT_EQ(log_set_file(nullptr), -1);

    const log_t x = log_open("X");
    EXPECT_EQ(log_message(x, "a\n\nb"), 0);
    EXPECT_EQ(log_message(x, "end\n"), 0);
    // Each piece between newlines becomes its own line with the prefix repeated, except that empty
    // pieces get none. The newline at the end of "end" therefore adds one more empty line.
    const std::vector<std::string> expected = {
        dbg("X: ", "a"), dbg("", ""), dbg("X: ", "b"), dbg("X: ", "end"), dbg("", ""),
    };
    EXPECT_EQ(log_lines, expected);
    // In the file the prefix stands once per message and the text is not split; a newline is added
    // even after a text that already ends in one.
    EXPECT_EQ(read_file(f), "X: a\n\nb\nX: end\n\n");
}

// The file gets the host's own formatting, which knows floating point.
TEST_F(LogTest, FileKeepsFloatingPointFormatting)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(log_set_file(f), 0);
    log_message(log_open("V"), "%.1f%%", 99.5);
    EXPECT_EQ(read_file(f), "V: 99.5%\n");
    // The debug output does not format floating point and shows "%f" in place of the number, so
    // the two outputs differ for the same message.
    EXPECT_EQ(log_lines, std::vector<std::string>{dbg("V: ", "%f%")});
}

// "-" logs to standard output; naming a file afterwards moves the log there and leaves
// standard output open. Setting the same name again keeps the file as it is.
TEST_F(LogTest, LogFileNameSwitchesStreamsWithoutClosingStandardOutput)
{
    ASSERT_EQ(resources_init("C64DTV"), 0);
    ASSERT_EQ(log_resources_init(), 0);
    ASSERT_EQ(resources_set_string("LogFileName", "-"), 0);

    log_close_all();
    // Capturing must begin before log_init so that the message goes to the captured output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(log_init(), 0);
    // After log_close_all this log gets slot 0, which the later calls use as a literal 0.
    log_message(log_open("Out"), "to stdout");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Out: to stdout\n");

    struct stat before {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &before), 0);
    const std::string path = testing::TempDir() + "sorrel_test_log.txt";
    // A file left by an earlier run is removed, because the contents are compared exactly below.
    std::remove(path.c_str());
    ASSERT_EQ(resources_set_string("LogFileName", path.c_str()), 0);
    struct stat after {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &after), 0) << "standard output was closed";
    // A working descriptor is not enough: if standard output had been closed, the new log file
    // could have received its number. The same device and inode show that it is still the same
    // stream.
    EXPECT_TRUE(after.st_dev == before.st_dev && after.st_ino == before.st_ino)
        << "standard output was closed and its descriptor reused";

    log_message(0, "to file");
    // Opening the file again for writing would truncate it and lose "to file", so the unchanged
    // name must leave the stream alone.
    EXPECT_EQ(resources_set_string("LogFileName", path.c_str()), 0);
    log_message(0, "still");
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("LogFileName", &value), 0);
    EXPECT_EQ(std::string(value), path);

    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // This is a second stream on the same path while the log still has its own open, so both lines
    // must already have been written out by then.
    EXPECT_EQ(read_file(f), "Out: to file\nOut: still\n");
    std::fclose(f);

    // A second log_init while logs are open refuses.
    EXPECT_EQ(log_init(), -1);
    // The log is moved to stderr before its file is removed, so later messages do not go to a
    // deleted file.
    log_set_file(stderr);
    std::remove(path.c_str());
    log_resources_shutdown();
    resources_shutdown();
}

TEST_F(LogTest, LogfileOptionSetsTheSetting)
{
    ASSERT_EQ(resources_init("C64DTV"), 0);
    ASSERT_EQ(log_resources_init(), 0);
    ASSERT_EQ(cmdline_init(), 0);
    // The order matters: the setting must be registered before the option can set it, and the
    // command line must be initialised before options are added. The shutdown calls below run in
    // reverse.
    ASSERT_EQ(log_cmdline_options_init(), 0);
    const std::string path = testing::TempDir() + "sorrel_test_option.log";
    std::string arg0 = "sorrel", arg1 = "-logfile", arg2 = path;
    // The parser takes writable char pointers, so the arguments live in std::string objects that
    // outlast the call. The closing null is not counted in argc.
    char *argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("LogFileName", &value), 0);
    EXPECT_EQ(std::string(value), path);
    cmdline_shutdown();
    log_resources_shutdown();
    resources_shutdown();
    std::remove(path.c_str());
}

}  // namespace
