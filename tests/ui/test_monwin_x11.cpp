// The monitor's windows in the real program on an X display (Xvfb), driven by keys as a user
// would: Alt+M opens the frame "Sorrel monitor" with the arrangement kept in the settings (a
// console and a disassembly window side by side), "r" and "d" typed into the console show
// their output there, a step moves the disassembly window's program-counter bar, and "x"
// closes the frame and the machine runs on, with the keys back in its window (it echoes one). Screenshots of each step
// go to the tests' output folder. Skips where Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/monwin.h"
#include "support/process.h"
#include "support/xsession.h"

namespace {

// The frame at 0, 0, 640 x 400; in its client area the console left, a disassembly window right
// (the places are rectangles: left, top, right, bottom).
const int CONSOLE_WIDTH = 380, VIEW_WIDTH = 258, AREA_HEIGHT = 340;

std::string arrangement(void)
{
    std::vector<uint8_t> payload;
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, 0, 0, 640, 400});
    payload.push_back(MONWIN_CONSOLE);
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, 0, 0, CONSOLE_WIDTH, AREA_HEIGHT});
    payload.push_back(MONWIN_DISASSEMBLY);
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, CONSOLE_WIDTH, 0, CONSOLE_WIDTH + VIEW_WIDTH, AREA_HEIGHT});
    return monwin_layout_encode(payload);
}

// Rows of text (dark pixels) in the console's part of the frame.
int console_rows(const xshot_t &frame)
{
    return static_cast<int>(frame.rows_with(2, CONSOLE_WIDTH - 2, {0, 0, 0}, true, 3).size());
}

// The first and last pixel row of the program counter's blue bar in the disassembly window.
std::pair<int, int> pc_bar(const xshot_t &frame)
{
    const auto rows = frame.rows_with(CONSOLE_WIDTH + 2, CONSOLE_WIDTH + VIEW_WIDTH - 20, {0, 0, 255}, false, 0);
    return rows.empty() ? std::make_pair(-1, -1) : rows.front();
}

TEST(MonitorOnX, OpensShowsOutputFollowsAStepAndClosesBackToTheMachine)
{
    xsession_t x;
    if (!x.start({}, {"MonitorDimensions=" + arrangement()})) {
        if (!x.skip.empty()) {
            GTEST_SKIP() << x.skip;
        }
        FAIL() << x.failure;
    }
    const unsigned long main_window = x.window(" fps", 20000);
    ASSERT_NE(main_window, 0u) << "no emulation window:\n" << x.log();
    usleep(500000);

    // Alt+M over the emulation window.
    x.click(main_window, 100, 100);
    x.key("m", {"Alt_L"});
    const unsigned long frame = x.window("Sorrel monitor", 10000);
    ASSERT_NE(frame, 0u) << "Alt+M opens no monitor:\n" << x.log();
    // (drawn once both windows show their lines)
    xshot_t opened;
    poll_until([&] { opened = x.shot(frame); return console_rows(opened) >= 2 && pc_bar(opened).first >= 0; }, 10000, 100);
    ASSERT_GT(opened.width, 0);
    opened.save_png("monwin_opened.png");
    const int rows_at_entry = console_rows(opened);
    EXPECT_GE(rows_at_entry, 2) << "the entry message and the prompt";
    const auto bar_at_entry = pc_bar(opened);
    ASSERT_GE(bar_at_entry.first, 0) << "the disassembly window shows the program counter's line";

    // Into the console: "r" lists the registers under the prompt.
    x.click(frame, CONSOLE_WIDTH / 2, 300);
    x.type("r\n");
    xshot_t registers;
    poll_until([&] { registers = x.shot(frame); return console_rows(registers) >= rows_at_entry + 3; }, 10000, 100);
    registers.save_png("monwin_registers.png");
    EXPECT_GE(console_rows(registers), rows_at_entry + 3) << "the command, two register lines and a prompt";

    // "d" fills the console with a listing.
    x.type("d\n");
    xshot_t listing;
    poll_until([&] { listing = x.shot(frame); return console_rows(listing) >= 12; }, 10000, 100);
    listing.save_png("monwin_disassembled.png");
    EXPECT_GE(console_rows(listing), 12);

    // A step: the disassembly window's bar follows the program counter.
    x.type("z\n");
    const xshot_t view_before = opened.crop(CONSOLE_WIDTH, 0, VIEW_WIDTH, opened.height);
    xshot_t stepped;
    auto followed = [&] {
        const auto bar = pc_bar(stepped);
        return bar.first >= 0 && (bar != bar_at_entry || !stepped.crop(CONSOLE_WIDTH, 0, VIEW_WIDTH, stepped.height).same(view_before));
    };
    poll_until([&] { stepped = x.shot(frame); return stepped.width > 0 && followed(); }, 10000, 100);
    stepped.save_png("monwin_stepped.png");
    ASSERT_NE(x.window("Sorrel monitor", 1000), 0u) << "a single step keeps the windows open";
    ASSERT_GE(pc_bar(stepped).first, 0);
    EXPECT_TRUE(followed()) << "the view did not follow the step";

    // "x" leaves the monitor: its frame goes and the machine runs on, echoing a key.
    x.type("x\n");
    EXPECT_TRUE(poll_until([&] { return !x.has_window("Sorrel monitor"); }, 10000, 100)) << "the frame stays open";
    usleep(500000);
    // Light (text) pixels in the lower rows of the picture, where the boot ROM echoes keys
    // (with a blinking cursor: the most of a few looks is taken).
    auto light = [&] {
        const xshot_t s = x.shot(main_window);
        int count = 0;
        for (int py = s.height / 2; py < s.height * 4 / 5; py++) {
            for (int px = 0; px < s.width; px++) {
                const xshot_t::rgb_t c = s.at(px, py);
                count += c.r + c.g + c.b > 500;
            }
        }
        return count;
    };
    int before_keys = 0;
    for (int i = 0; i < 4; i++) {
        before_keys = std::max(before_keys, light());
        usleep(250000);
    }
    // The emulation window has the keys again without being clicked.
    x.type("mmmmmmmm");
    const bool echoed = poll_until([&] { return light() > before_keys + 100; }, 10000, 100);
    x.shot(main_window).save_png("monwin_resumed.png");
    EXPECT_TRUE(echoed) << "no echo: the machine does not run, or its window lacks the keys:\n" << x.log();
}

}  // namespace
