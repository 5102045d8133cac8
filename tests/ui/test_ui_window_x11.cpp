// The real program on an X display (Xvfb): started with a KERNAL of our own that draws a red
// border, a blue background and a white bar along the first text row, it opens a window
// titled with the program name and speed; a screenshot of that window shows the border at
// the edges and the bar where the first text row belongs, and once the window is made
// larger, the picture centred with black around it. Closing the window ends the program
// with status 0 and, with -saveres, writes the settings (how soon it ends when told to is
// in test_ui_window_end_x11). Also: "-console" runs with no display at all. Skips (with the reason) when Xvfb or Xlib are missing; a
// machine that does not boot the ROM within its time fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

using namespace x11_test;

const char *const booted = "Main CPU: starting at ($FFFC).";

// Waits up to 20 seconds for the program's log to show that the machine started its CPU.
bool wait_for_boot(const fs::path &log)
{
    return poll_until([&] { return log_text(log).find(booted) != std::string::npos; }, 20000, 50);
}

// The machine boots the ROMs headless: the program reaches its CPU loop.
void expect_machine_boots(const fs::path &dir, const std::vector<std::string> &roms)
{
    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    fs::path log = dir / "boot.log";
    pid_t pid = spawn_program(args, {"XDG_CONFIG_HOME=" + (dir / "bootcfg").string(), "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    ASSERT_TRUE(wait_for_boot(log)) << "the machine does not boot the test ROM:\n" << log_tail(log);
}

TEST(ConsoleMode, RunsWithoutDisplay)
{
    temp_dir dir;
    bool ok = false;
    std::vector<std::string> roms = test_rom_args(dir.path(), &ok);
    ASSERT_TRUE(ok) << "ui_screen.bin was not built";
    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    // No display of any kind in the child's environment.
    fs::path log = dir / "console.log";
    pid_t pid = spawn_program(args, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                     "XDG_CONFIG_HOME=" + (dir / "cfg").string(), "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    ASSERT_TRUE(wait_for_boot(log)) << "the machine does not boot the test ROM:\n" << log_tail(log);
    // A termination request ends it through the normal exit, status -1.
    kill(pid, SIGTERM);
    int status = program.wait(10000);
    std::string text = log_text(log);
    EXPECT_EQ(status, 255) << text;
    EXPECT_NE(text.find("Received signal 15. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("KELP Error!"), std::string::npos) << "a box was shown:\n" << text;
}

#ifdef HAVE_XLIB_HEADERS

TEST(WindowOnX, ShowsTheEmulatedScreenCentredAndClosesCleanly)
{
    if (find_program("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    xlib_t x;
    if (!x.load()) {
        GTEST_SKIP() << "libX11 cannot be loaded";
    }
    x.SetErrorHandler(ignore_x_error);
    temp_dir dir;
    bool ok = false;
    std::vector<std::string> roms = test_rom_args(dir.path(), &ok);
    ASSERT_TRUE(ok) << "ui_screen.bin was not built";
    expect_machine_boots(dir.path(), roms);
    if (HasFatalFailure()) {
        return;
    }

    xvfb_t xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";

    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "+confirmexit", "-saveres",
                                     "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    fs::path cfg = dir / "cfg";
    fs::path log = dir / "window.log";
    pid_t pid = spawn_program(args, {"DISPLAY=" + xvfb.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + cfg.string(),
                                     "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);

    Display *d = nullptr;
    poll_until([&] { return (d = x.OpenDisplay(xvfb.display.c_str())) != nullptr; }, 5000, 100);
    ASSERT_NE(d, nullptr);

    // The title shows the speed after the first speed update (every two seconds).
    std::string title;
    Window w = 0;
    poll_until([&] { return (w = find_window(x, d, x.root_window(d), "% speed", &title)) != 0; }, 15000, 100);
    if (w == 0) {
        x.CloseDisplay(d);
        FAIL() << "no window with the speed in its title\n" << log_text(log);
    }
    EXPECT_NE(title.find("Sorrel"), std::string::npos) << title;
    EXPECT_NE(title.find("fps"), std::string::npos) << title;

    screenshot_t whole;
    ASSERT_TRUE(grab(x, d, w, &whole));
    save_png(whole, "window.png");
    // The picture lies between the menu bar and the status bar: the rows whose left
    // edge has the border's colour.
    const rgb_t border = whole.at(2, whole.height / 2);
    int pic_top = whole.height / 2, pic_bottom = whole.height / 2;
    while (pic_top > 0 && whole.at(2, pic_top - 1) == border) {
        pic_top--;
    }
    while (pic_bottom < whole.height && whole.at(2, pic_bottom) == border) {
        pic_bottom++;
    }
    EXPECT_GE(pic_top, 15) << "a menu bar above the picture";
    EXPECT_EQ(whole.height - pic_bottom, 40) << "the status bar below the picture";
    screenshot_t shot = crop(whole, 0, pic_top, whole.width, pic_bottom - pic_top);
    ASSERT_GT(shot.width, 320);
    ASSERT_GT(shot.height, 200);

    // The border all round the picture.
    EXPECT_EQ(shot.at(shot.width - 3, 2), border);
    EXPECT_EQ(shot.at(2, shot.height - 3), border);
    EXPECT_EQ(shot.at(shot.width - 3, shot.height - 3), border);
    EXPECT_GT(border.r, border.g) << "the border is red";
    EXPECT_GT(border.r, border.b) << "the border is red";

    // The white bar: 320 pixels wide, 8 high, centred, the first row of the text area.
    int bar_top = -1, bar_left = -1, bar_right = -1;
    for (int py = 0; py < shot.height && bar_top < 0; py++) {
        for (int px = 0; px < shot.width; px++) {
            rgb_t c = shot.at(px, py);
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                bar_top = py;
                bar_left = px;
                break;
            }
        }
    }
    ASSERT_GE(bar_top, 0) << "no white text row in the picture";
    rgb_t white = shot.at(bar_left, bar_top);
    for (bar_right = bar_left; bar_right < shot.width && shot.at(bar_right, bar_top) == white; bar_right++) {
    }
    EXPECT_EQ(bar_right - bar_left, 320);
    EXPECT_EQ(bar_left, (shot.width - 320) / 2) << "the text area is centred";
    int bar_height = 0;
    while (bar_top + bar_height < shot.height && shot.at(bar_left + 10, bar_top + bar_height) == white) {
        bar_height++;
    }
    EXPECT_EQ(bar_height, 8);
    // Below the bar lies the blue background, left of it the border.
    rgb_t background = shot.at(bar_left + 10, bar_top + 12);
    EXPECT_NE(background, border);
    EXPECT_GT(background.b, background.r) << "the background is blue";
    EXPECT_EQ(shot.at(bar_left - 2, bar_top), border);
    // The text area's top: the first row starts where the display area starts.
    EXPECT_EQ(shot.at(bar_left + 10, bar_top - 1), border);

    // The window made larger than the picture (as a user or a maximise does): the picture
    // stays at its size in the middle of the client area, with black all round it.
    const int pw = shot.width, ph = shot.height;
    const int grow_x = 200, grow_y = 100;
    x.ResizeWindow(d, w, static_cast<unsigned int>(whole.width + grow_x), static_cast<unsigned int>(whole.height + grow_y));
    x.Sync(d, False);
    screenshot_t big;
    bool sized = poll_until([&] { return grab(x, d, w, &big) && big.width == whole.width + grow_x
                                         && big.height == whole.height + grow_y; }, 5000, 50);
    ASSERT_TRUE(sized) << "the window did not take the new size";
    // The surface is made anew at the new size; the picture is painted into it.
    const int left = grow_x / 2, top = pic_top + grow_y / 2;
    poll_until([&] { return grab(x, d, w, &big) && big.at(left, top) == border; }, 2000, 50);
    const rgb_t black{0, 0, 0};
    for (int py : {pic_top, top - 1, top + ph, big.height - 41}) {
        for (int px : {0, left, left + pw / 2, big.width - 1}) {
            EXPECT_EQ(big.at(px, py), black) << "at " << px << "," << py;
        }
    }
    for (int py : {top, top + ph / 2, top + ph - 1}) {
        EXPECT_EQ(big.at(left - 1, py), black) << "left of the picture at line " << py;
        EXPECT_EQ(big.at(left + pw, py), black) << "right of the picture at line " << py;
        EXPECT_EQ(big.at(left, py), border) << "the picture's left edge at line " << py;
        EXPECT_EQ(big.at(left + pw - 1, py), border) << "the picture's right edge at line " << py;
    }
    EXPECT_EQ(big.at(bar_left + left, bar_top + top), white) << "the bar moved with the picture";
    EXPECT_EQ(big.at(bar_left + left - 1, bar_top + top), border);

    // Closing the window: no question (+confirmexit), the settings are saved (-saveres),
    // and the program ends with status 0.
    Atom protocols = x.InternAtom(d, "WM_PROTOCOLS", False);
    Atom del = x.InternAtom(d, "WM_DELETE_WINDOW", False);
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    x.SendEvent(d, w, False, NoEventMask, &ev);
    x.Flush(d);
    int status = program.wait(15000);
    x.CloseDisplay(d);
    std::string text = log_text(log);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(cfg / "sorrel" / "kelp.ini")) << "the settings were not saved on exit";
}

// The speed in the window's title, -1 without one.
int title_speed(program_on_x_t &p)
{
    std::string title;
    if (p.x.FetchName == nullptr || find_window(p.x, p.d, p.x.root_window(p.d), "% speed", &title) == 0) {
        return -1;
    }
    const size_t at = title.find(" at ");
    return at == std::string::npos ? -1 : std::atoi(title.c_str() + at + 4);
}

// The border-coloured box of the picture: its width and height.
std::pair<int, int> picture_size(const screenshot_t &s, rgb_t border)
{
    int x0 = s.width, x1 = -1, y0 = s.height, y1 = -1;
    for (int py = 0; py < s.height; py++) {
        for (int px = 0; px < s.width; px++) {
            if (s.at(px, py) == border) {
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, py);
                y1 = std::max(y1, py);
            }
        }
    }
    return {x1 - x0 + 1, y1 - y0 + 1};
}

// The menu bar opens, its speed item changes the speed the title shows, the accelerators
// act, and fullscreen keeps the picture's size.
TEST(WindowOnX, MenusAcceleratorsAndFullscreen)
{
    program_on_x_t p;
    if (!start_on_test_roms(p, {"+confirmexit"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    pointer_t ptr{p.x, p.d, p.w};
    screenshot_t shot;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &shot));
    const rgb_t border = shot.at(2, shot.height / 2);
    const std::pair<int, int> windowed = picture_size(shot, border);
    // The menu bar's titles: File, Snapshot, Options, Settings, Language, Help.
    std::vector<std::pair<int, int>> titles = text_runs(shot, 3, 18, 0, shot.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "the menu bar's six titles";

    // Options, then Maximum Speed, then 50% in the submenu beside it (a speed below the
    // full one, which a busy host reaches as well).
    ui_user_t u{p};
    ASSERT_TRUE(u.choose("Options", {"Maximum Speed", "50%"}));
    screenshot_t open;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
    save_png(open, "menu_speed.png");
    EXPECT_TRUE(poll_until([&] { const int speed = title_speed(p); return speed >= 35 && speed <= 65; }, 15000, 200))
        << "the title shows 50% speed: " << title_speed(p) << "\n" << log_text(p.log);

    // Alt+W: warp mode in the title.
    ptr.move(shot.width / 2, shot.height / 2);
    ptr.alt_key(XK_w);
    std::string title;
    EXPECT_TRUE(poll_until([&] { return find_window(p.x, p.d, p.x.root_window(p.d), "(warp)", &title) != 0; }, 6000, 200))
        << "Alt+W shows warp in the title";
    ptr.alt_key(XK_w);

    // Alt+D: fullscreen on the whole screen, the picture at its size; Alt+D again back.
    ptr.alt_key(XK_d);
    screenshot_t full;
    EXPECT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &full) && full.width == 1024 && full.height == 768
                                        && picture_size(full, border).first == windowed.first; }, 5000, 100))
        << "fullscreen: " << full.width << "x" << full.height;
    save_png(full, "fullscreen.png");
    const std::pair<int, int> in_full = picture_size(full, border);
    EXPECT_EQ(in_full, windowed) << "the picture keeps its size and ratio in fullscreen";
    ptr.alt_key(XK_d);
    screenshot_t back;
    EXPECT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &back) && back.width == shot.width && back.height == shot.height; },
                           5000, 100)) << "the window again: " << back.width << "x" << back.height;
    EXPECT_EQ(picture_size(back, border), windowed);
    EXPECT_EQ(text_runs(back, 3, 18, 0, back.width, 6).size(), 6u) << "the menu bar again";
}

// "-lang de": the menu bar speaks German at once.
TEST(WindowOnX, GermanMenusAfterLangDe)
{
    program_on_x_t p;
    if (!start_on_test_roms(p, {"+confirmexit", "-lang", "de"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    EXPECT_NE(p.title.find("Geschwindigkeit"), std::string::npos) << p.title;
    screenshot_t shot;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &shot));
    std::vector<std::pair<int, int>> titles = text_runs(shot, 3, 18, 0, shot.width, 6);
    ASSERT_GE(titles.size(), 5u) << "the last title may lie past a narrow window's edge";
    // "Datei" is wider than "File" would be (27 pixels in this font).
    EXPECT_GT(titles[0].second - titles[0].first, 30);
    if (p.x.load_xtest()) {
        pointer_t ptr{p.x, p.d, p.w};
        ptr.click((titles[0].first + titles[0].second) / 2, 10);
        screenshot_t open;
        ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
        save_png(open, "menu_de_open.png");
    }
}

#endif

} // namespace
