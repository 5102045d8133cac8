// The monitor's windows in the real program on an X display (Xvfb), used with the pointer as a
// person would: the tool bar's pictures all inside the frame with a tip on the one under the
// pointer, the disassembly and register windows dragged by their titles, a register window
// opened from the View menu leaving the console's output in sight with its names apart, and
// the Window menu's Cascade and Tile moving the windows. Screenshots of each step go to the
// tests' output folder (monwin_arrange_*.png). Skips where Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/monwin.h"
#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

std::vector<std::string> own_roms(void)
{
    const std::string bin = SORREL_BIN_DIR;
    return {"-kernal", bin + "/C64DTV/sorrel-kernal.bin", "-basic", bin + "/C64DTV/sorrel-basic.bin", "-chargen",
            bin + "/C64DTV/sorrel-chargen.bin"};
}

// The frame at 0, 0, 472 x 400; the console at the left, a disassembly window at the right.
const int CONSOLE_RIGHT = 230, VIEW_LEFT = 236, AREA_BOTTOM = 250;

std::string arrangement(void)
{
    std::vector<uint8_t> payload;
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, 0, 0, 472, 400});
    payload.push_back(MONWIN_CONSOLE);
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, 0, 0, CONSOLE_RIGHT, AREA_BOTTOM});
    payload.push_back(MONWIN_DISASSEMBLY);
    monwin_placement_put(&payload, {44, 0, 1, -1, -1, -1, -1, VIEW_LEFT, 0, 470, AREA_BOTTOM});
    return monwin_layout_encode(payload);
}

// The box of the pixels of a colour (none: x1 < x0).
struct box_t {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool found() const { return x1 >= x0; }
};

box_t box_of(const screenshot_t &s, rgb_t colour, int from_y)
{
    box_t b;
    for (int y = from_y; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            if (s.at(x, y) == colour) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    }
    return b;
}

const rgb_t PC_BLUE = {0, 0, 255};       // the disassembly window's program-counter line
const rgb_t CHANGED_RED = {255, 0, 0};   // the register window's values shown first
const rgb_t TOOLBAR_GREY = {192, 192, 192};

class MonitorArrangeOnX : public ::testing::Test {
protected:
    program_on_x_t p;
    Window frame = 0;

    bool grab_frame(screenshot_t *s) { return grab(p.x, p.d, frame, s); }

    // A button held from one place to another, moved in steps as a hand moves it.
    void drag(pointer_t &ptr, int x0, int y0, int x1, int y1)
    {
        ptr.move(x0, y0);
        p.x.FakeButtonEvent(p.d, 1, True, 0);
        p.x.Flush(p.d);
        usleep(150000);
        for (int k = 1; k <= 8; k++) {
            ptr.move(x0 + (x1 - x0) * k / 8, y0 + (y1 - y0) * k / 8);
        }
        p.x.FakeButtonEvent(p.d, 1, False, 0);
        p.x.Flush(p.d);
        usleep(400000);
    }
};

TEST_F(MonitorArrangeOnX, ToolBarDragsMenusAndArrangements)
{
    const fs::path ini = p.dir / "cfg" / "sorrel" / "kelp.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << "[C64DTV]\nMonitorDimensions=" << arrangement() << "\n";
    if (!p.start({"+confirmexit"}, own_roms())) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    pointer_t main_ptr{p.x, p.d, p.w};
    main_ptr.click(60, 120);
    main_ptr.alt_key(XK_m);
    std::string title;
    ASSERT_TRUE(poll_until([&] { return (frame = find_window(p.x, p.d, p.x.root_window(p.d), "Sorrel monitor", &title)) != 0; },
                           6000, 100))
        << "Alt+M opens no monitor\n" << log_tail(p.log);
    pointer_t ptr{p.x, p.d, frame};
    ui_user_t u{p};
    // Drawn once the disassembly window's bar is seen.
    screenshot_t opened;
    ASSERT_TRUE(poll_until([&] { return grab_frame(&opened) && box_of(opened, PC_BLUE, 20).found(); }, 10000, 100))
        << "the frame shows no disassembly window";
    usleep(300000);
    ASSERT_TRUE(grab_frame(&opened));
    save_png(opened, "monwin_arrange_opened.png");

    // The tool bar (below the menu bar, in its grey) ends inside the frame: every picture is seen.
    int bar_top = -1, bar_bottom = -1;
    for (int y = 20; y < 80 && y < opened.height; y++) {
        if (opened.at(opened.width - 3, y) == TOOLBAR_GREY) {
            bar_top = bar_top < 0 ? y : bar_top;
            bar_bottom = y;
        }
    }
    ASSERT_GT(bar_bottom, bar_top) << "no tool bar";
    int rightmost = -1;
    for (int y = bar_top; y <= bar_bottom; y++) {
        for (int x = 0; x < opened.width; x++) {
            if (opened.at(x, y) != TOOLBAR_GREY) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_LT(rightmost, opened.width - 6) << "the last button lies whole inside the frame";
    EXPECT_EQ(opened.width, 472);

    // A tip where the pointer rests on a button ("Step into": the seventh, after two groups).
    const int step_into_x = 3 + 6 * 23 + 2 * 5 + 11;
    const int bar_y = (bar_top + bar_bottom) / 2;
    ptr.move(step_into_x, bar_y);
    screenshot_t tip;
    int tip_pixels = 0;
    poll_until([&] {
        tip_pixels = 0;
        if (grab_frame(&tip)) {
            for (int y = bar_bottom + 1; y < bar_bottom + 40 && y < tip.height; y++) {
                for (int x = step_into_x; x < step_into_x + 120 && x < tip.width; x++) {
                    tip_pixels += tip.at(x, y) != opened.at(x, y);
                }
            }
        }
        return tip_pixels > 200;
    }, 10000, 100);
    save_png(tip, "monwin_arrange_tip.png");
    EXPECT_GT(tip_pixels, 200) << "no tip under the button";
    ptr.move(10, opened.height - 10);
    usleep(500000);

    // The disassembly window dragged by its title: its program counter's bar moves with it.
    const box_t bar = box_of(opened, PC_BLUE, bar_bottom);
    ASSERT_TRUE(bar.found()) << "the disassembly window's bar";
    EXPECT_GE(bar.x0, VIEW_LEFT);
    const int caption = bar.y0 - bar_bottom;  // the window's title lies right above its lines
    drag(ptr, bar.x0 + 60, bar.y0 - caption / 2, bar.x0 + 60 - 120, bar.y0 - caption / 2 + 70);
    screenshot_t dragged;
    box_t moved;
    poll_until([&] {
        moved = grab_frame(&dragged) ? box_of(dragged, PC_BLUE, bar_bottom) : box_t{};
        return moved.found() && std::abs(moved.x0 - (bar.x0 - 120)) <= 2 && std::abs(moved.y0 - (bar.y0 + 70)) <= 2;
    }, 10000, 100);
    save_png(dragged, "monwin_arrange_dragged.png");
    ASSERT_TRUE(moved.found());
    EXPECT_NEAR(moved.x0, bar.x0 - 120, 2) << "the disassembly window follows the drag";
    EXPECT_NEAR(moved.y0, bar.y0 + 70, 2);

    // A register window from the View menu: it covers no window, the console's output stays in
    // sight, and its names stand apart.
    ASSERT_TRUE(u.choose("View", {"Register window"}));
    screenshot_t registers;
    ASSERT_TRUE(poll_until([&] { return grab_frame(&registers) && box_of(registers, CHANGED_RED, bar_bottom).found(); },
                           10000, 100))
        << "no register window";
    usleep(500000);  // its frame or two of placing it
    ASSERT_TRUE(grab_frame(&registers));
    save_png(registers, "monwin_arrange_registers.png");
    const box_t red = box_of(registers, CHANGED_RED, bar_bottom);
    const box_t bar_now = box_of(registers, PC_BLUE, bar_bottom);
    ASSERT_TRUE(bar_now.found());
    EXPECT_LT(red.y1, bar_now.y0) << "the register window above the disassembly window";
    // The console below the register window, left of the disassembly window: its two lines
    // (the entry message and the prompt) are seen.
    const std::vector<std::pair<int, int>> console_rows = text_rows(registers, 2, bar_now.x0 - 20, red.y1 + 30,
                                                                   registers.height - 4);
    EXPECT_GE(console_rows.size(), 2u) << "the console's output is covered";
    // The names: a gap of light pixels between every two of them across the row above the values.
    const std::vector<std::pair<int, int>> names = text_runs(registers, red.y0 - 16, red.y0 - 3, red.x0, red.x1, 3);
    EXPECT_GE(names.size(), 24u) << "the names run together";

    // The register window dragged by its title.
    drag(ptr, red.x0 + 200, red.y0 - caption / 2 - 17, red.x0 + 200 + 30, red.y0 - caption / 2 - 17 + 40);
    screenshot_t reg_dragged;
    box_t red_moved;
    poll_until([&] {
        red_moved = grab_frame(&reg_dragged) ? box_of(reg_dragged, CHANGED_RED, bar_bottom) : box_t{};
        return std::abs(red_moved.x0 - (red.x0 + 30)) <= 2 && std::abs(red_moved.y0 - (red.y0 + 40)) <= 2;
    }, 10000, 100);
    save_png(reg_dragged, "monwin_arrange_registers_dragged.png");
    EXPECT_NEAR(red_moved.x0, red.x0 + 30, 2) << "the register window follows the drag";
    EXPECT_NEAR(red_moved.y0, red.y0 + 40, 2);

    // Tile vertically: the register window in a strip along the top, the console and the
    // disassembly window side by side below it.
    ASSERT_TRUE(u.choose("Window", {"Tile vertically"}));
    screenshot_t tiled;
    box_t red_tiled, bar_tiled;
    poll_until([&] {
        if (!grab_frame(&tiled)) {
            return false;
        }
        red_tiled = box_of(tiled, CHANGED_RED, bar_bottom);
        bar_tiled = box_of(tiled, PC_BLUE, bar_bottom);
        return red_tiled.x0 == red.x0 && red_tiled.y0 == red.y0 && bar_tiled.y0 > red_tiled.y1;
    }, 10000, 100);
    save_png(tiled, "monwin_arrange_tiled_vertically.png");
    EXPECT_EQ(red_tiled.x0, red.x0) << "back in the strip along the top";
    EXPECT_EQ(red_tiled.y0, red.y0);
    EXPECT_GT(bar_tiled.y0, red_tiled.y1);
    EXPECT_GE(bar_tiled.x0, tiled.width / 2 - 4) << "the disassembly window right of the console";
    // Tile horizontally: the disassembly window under the console, as wide as the frame.
    ASSERT_TRUE(u.choose("Window", {"Tile horizontally"}));
    screenshot_t stacked;
    box_t bar_stacked;
    poll_until([&] {
        bar_stacked = grab_frame(&stacked) ? box_of(stacked, PC_BLUE, bar_bottom) : box_t{};
        return bar_stacked.found() && bar_stacked.x0 <= 2 && bar_stacked.y0 > bar_tiled.y0 + 40;
    }, 10000, 100);
    save_png(stacked, "monwin_arrange_tiled_horizontally.png");
    EXPECT_LE(bar_stacked.x0, 2);
    EXPECT_GT(bar_stacked.y0, bar_tiled.y0 + 40);
    // Cascade: each window a caption's height right of and below the one under it, from the
    // console up: the disassembly window one step in, the register window (active) on top.
    ASSERT_TRUE(u.choose("Window", {"Cascade"}));
    const int step = caption - 1;
    screenshot_t cascaded;
    box_t bar_cascaded, red_cascaded;
    poll_until([&] {
        if (!grab_frame(&cascaded)) {
            return false;
        }
        bar_cascaded = box_of(cascaded, PC_BLUE, bar_bottom);
        red_cascaded = box_of(cascaded, CHANGED_RED, bar_bottom);
        return std::abs(bar_cascaded.x0 - step) <= 3 && red_cascaded.x0 > red_tiled.x0;
    }, 10000, 100);
    save_png(cascaded, "monwin_arrange_cascaded.png");
    EXPECT_NEAR(bar_cascaded.x0, step, 3) << "the disassembly window one step in";
    EXPECT_NEAR(bar_cascaded.y0, bar_bottom + 1 + step + caption - 1, 3);
    EXPECT_NEAR(red_cascaded.y0, red_tiled.y0 + 2 * step, 3) << "the register window two steps down";
    // Nearly as wide as the frame, it goes no further in than it is seen whole.
    EXPECT_GT(red_cascaded.x0, red_tiled.x0);
    EXPECT_LE(red_cascaded.x0, red_tiled.x0 + 2 * step);
    EXPECT_EQ(red_cascaded.x1 - red_cascaded.x0, red_tiled.x1 - red_tiled.x0) << "its row is seen whole";
}

#endif

} // namespace
