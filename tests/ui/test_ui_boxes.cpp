// Error, information, question and CPU JAM boxes on the headless host, the start-up error
// report and the deferred exit on a termination request.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "system/headless/headless.h"
#include "system/host.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "support/logcapture.h"

namespace {

// Drives the ui_ and sys_ calls that report to the user and checks two traces they leave: the
// boxes recorded by the headless host and the log lines caught by a debug hook. The fixture resets
// the box record, empties the log and swaps the hook in before a test, then puts the old hook
// back. An answer has to be preset before the call whose box consumes it; the test then reads the
// newest record. The termination test also swaps the exit hook, so that ending the program becomes
// a counted call.
class Boxes : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    void SetUp() override
    {
        ui_install_contract();
        headless_box_reset();
        headless_box_set_quiet(1);
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
    }
    void TearDown() override
    {
        sys_set_debug_hook(old_hook);
        headless_box_reset();
        headless_box_set_quiet(0);
    }
    // back() on an empty list is undefined, so a box must have been recorded before this is
    // called.
    const headless_box_record_t &last() const
    {
        return headless_boxes().back();
    }
};

// Kept at namespace scope because the hook receives nothing but the status; a test zeroes the
// count before it installs the hook.
int exit_status;
int exit_calls;
void record_exit(int status)
{
    exit_status = status;
    exit_calls++;
}

} // namespace

TEST_F(Boxes, ErrorIsFormattedLoggedAndShown)
{
    ui_error("Cannot open %s (%d)", "x.d64", 7);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(last().kind, HOST_BOX_ERROR);
    EXPECT_EQ(last().title, "KELP Error!");
    EXPECT_EQ(last().text, "Cannot open x.d64 (7)");
    EXPECT_TRUE(logged("Cannot open x.d64 (7)"));

    sys_startup_error("Cannot set defaults.\n");
    ASSERT_EQ(headless_boxes().size(), 2u);
    EXPECT_EQ(last().kind, HOST_BOX_ERROR);
    EXPECT_EQ(last().text, "Cannot set defaults.\n");
    // The box keeps the message's trailing newline, while the log is searched for the text without
    // it.
    EXPECT_TRUE(logged("Cannot set defaults."));
}

TEST_F(Boxes, MessageIsShownButNotLogged)
{
    ui_message("Snapshot %d saved", 3);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(last().kind, HOST_BOX_MESSAGE);
    EXPECT_EQ(last().title, "KELP Information");
    EXPECT_EQ(last().text, "Snapshot 3 saved");
    EXPECT_FALSE(logged("Snapshot 3 saved"));
}

TEST_F(Boxes, JamAnswersMapToActions)
{
    // OK and 0 are not answers a yes/no/cancel box offers; they must fall through to continuing,
    // not to a reset.
    struct { int preset; int action; } cases[] = {
        {HOST_ANSWER_YES, UI_JAM_MONITOR},
        {HOST_ANSWER_NO, UI_JAM_RESET},
        {HOST_ANSWER_CANCEL, UI_JAM_NONE},
        {HOST_ANSWER_OK, UI_JAM_NONE},
        {0, UI_JAM_NONE},
    };
    for (auto &c : cases) {
        headless_box_preset_answer(c.preset);
        EXPECT_EQ(ui_jam_dialog("   %s: JAM at $%04X   ", "Main CPU", 0x1234), c.action) << c.preset;
        EXPECT_EQ(last().kind, HOST_BOX_YESNOCANCEL);
        EXPECT_EQ(last().title, "KELP CPU JAM");
        // The caller's text is formatted first, its outer blanks kept (0x1234 through $%04X gives
        // $1234), and the question is appended after an empty line.
        EXPECT_EQ(last().text,
                  "   Main CPU: JAM at $1234   \n\nStart monitor? (No will reset, cancel will continue");
    }
    // Unscripted, the headless box continues.
    EXPECT_EQ(ui_jam_dialog("x"), UI_JAM_NONE);
}

TEST_F(Boxes, ExtendImageQuestion)
{
    headless_box_preset_answer(HOST_ANSWER_YES);
    EXPECT_EQ(ui_ask_extend_image(), 1);
    EXPECT_EQ(last().kind, HOST_BOX_YESNO);
    EXPECT_EQ(last().title, "KELP question");
    EXPECT_EQ(last().text, "Extend image to 40-track format?");
    headless_box_preset_answer(HOST_ANSWER_NO);
    EXPECT_EQ(ui_ask_extend_image(), 0);
    // The two presets were used up by the two calls before, so this one gets the default.
    EXPECT_EQ(ui_ask_extend_image(), 0) << "unscripted answer is No";
}

TEST_F(Boxes, PresetAnswersAreUsedInOrder)
{
    headless_box_preset_answer(HOST_ANSWER_YES);
    headless_box_preset_answer(HOST_ANSWER_NO);
    EXPECT_EQ(host_box(HOST_BOX_YESNO, "t", "1"), HOST_ANSWER_YES);
    EXPECT_EQ(host_box(HOST_BOX_YESNO, "t", "2"), HOST_ANSWER_NO);
    // No preset is left for the third box, so an error box answers OK by itself.
    EXPECT_EQ(host_box(HOST_BOX_ERROR, "t", "3"), HOST_ANSWER_OK);
    ASSERT_EQ(headless_boxes().size(), 3u);
    EXPECT_EQ(headless_boxes()[1].answer, HOST_ANSWER_NO);
}

// A termination request (interrupt, termination, hang-up) ends the program at the frame
// end with its status and a line in the log, and never with a box: nobody may be there to
// close it. A second request before then ends the program at once.
TEST_F(Boxes, TerminationRequestEndsProgramAtFrameEndWithoutABox)
{
    // Each EXPECT_EXIT body runs in a child process, so its signals and log lines do not reach
    // this one. The closing _Exit(0) makes the check fail if the signals did not end the child, as
    // 0 is not 255.
    EXPECT_EXIT(
        {
            sys_signals_init(1);
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "Ending at once on a second request: received signal 15.");
    // A fault ends the program at once with its report (core dumps not asked for).
    EXPECT_EXIT(
        {
            sys_signals_init(0);
            std::raise(SIGSEGV);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "An unexpected error occured. Received signal 11.");

    exit_calls = 0;
    // With the hook in place the exit returns here, and the test can go on to look at what was
    // done.
    host_exit_hook_t old = host_set_exit_hook(record_exit);
    sys_signals_init(1);
    std::raise(SIGHUP);
    EXPECT_EQ(exit_calls, 0) << "nothing may happen inside the handler";

    sys_postsync();
    EXPECT_EQ(exit_calls, 1);
    // As a process status, -1 is seen as 255 in its low eight bits.
    EXPECT_EQ(exit_status, -1);
    // The streamed text is evaluated only when the check fails, that is when a box exists, so
    // front() is valid.
    EXPECT_TRUE(headless_boxes().empty()) << headless_boxes().front().text;
    EXPECT_TRUE(logged("Received signal 1. Ending the program."));

    sys_postsync();
    EXPECT_EQ(std::count_if(log_lines.begin(), log_lines.end(),
                            [](const std::string &l) { return l.find("Received signal") != std::string::npos; }),
              1)
        << "the request is acted on once";
    // Signal handlers belong to the whole process and TearDown does not touch them, so later tests
    // would inherit them.
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signo, SIG_DFL);
    }
    host_set_exit_hook(old);
}

TEST(DebugOutput, LogLinesReachTheHook)
{
    log_lines.clear();
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);
    EXPECT_EQ(sys_log_debug_line("VIC-II:", "ready"), 0);
    EXPECT_EQ(sys_log_debug_line("", ""), 0);
    // Restored before the ASSERT, which would leave the function early and keep the capture
    // installed.
    sys_set_debug_hook(old);
    ASSERT_EQ(log_lines.size(), 2u);
    EXPECT_EQ(log_lines[0], "*** VIC-II: ready\n");
    // Prefix and message are joined by a blank even when both are empty, hence two blanks after
    // the stars.
    EXPECT_EQ(log_lines[1], "***  \n");
}
