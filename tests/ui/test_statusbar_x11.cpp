// The real program's status bar, keyboard and start-up failure on an X display (Xvfb), as a
// person sees them, with the free replacement ROMs in the computer:
// - unit 8 a true 1541 running our own DOS ROM (tests/roms/dos1541.a): a disk attached
//   through Alt+8 shows "Attached ..." in the message part; while LOAD"$",8 reads the
//   directory the drive part's LED lights red and its track moves, its text clear of the
//   LED; detaching (Alt+A) shows the detach and the message fades;
// - forty characters typed with presses of 10 ms all arrive on the screen, read back from
//   the picture through the character ROM;
// - a recording of the input played back shows both lines of the event part whole;
// - started without ROM files the program says why on standard error, with a window in an
//   error box as well, and ends with status 255 (also with -console and with no display).
// Every picture is kept in the tests' output folder. Skips where Xvfb, Xlib, XTest or the
// public test data are missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/vdrive_fixture.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

using namespace x11_test;

const int BAR_HEIGHT = 40;

std::vector<std::string> free_roms(void)
{
    const fs::path roms = testdata_path("open-roms");
    return {"-kernal", (roms / "kernal_generic.rom").string(), "-basic", (roms / "basic_generic.rom").string(),
            "-chargen", (roms / "chargen_openroms.rom").string(), "-c64dtvromimage", ""};
}

// The settings file of the program's first start.
void write_settings(const program_on_x_t &p, const std::string &lines)
{
    fs::create_directories(p.dir / "cfg" / "sorrel");
    std::ofstream(p.dir / "cfg" / "sorrel" / "kelp.ini") << "[C64DTV]\n" << lines;
}

bool dark(rgb_t c)
{
    return c.r + c.g + c.b < 300;
}

int dark_pixels(const screenshot_t &s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int py = std::max(y0, 0); py < y1 && py < s.height; py++) {
        for (int px = std::max(x0, 0); px < x1 && px < s.width; px++) {
            n += dark(s.at(px, py)) ? 1 : 0;
        }
    }
    return n;
}

#ifdef HAVE_XLIB_HEADERS

bool same(const screenshot_t &a, const screenshot_t &b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Keys pressed for 10 ms each, with 10 ms between them: shorter than a frame.
struct keys_t {
    xlib_t &x;
    Display *d;
    void tap(KeySym sym, bool shift = false)
    {
        const unsigned int shift_key = x.KeysymToKeycode(d, XK_Shift_L), k = x.KeysymToKeycode(d, sym);
        if (shift) {
            x.FakeKeyEvent(d, shift_key, True, 0);
            x.Flush(d);
            usleep(10000);
        }
        x.FakeKeyEvent(d, k, True, 0);
        x.Flush(d);
        usleep(10000);
        x.FakeKeyEvent(d, k, False, 0);
        x.Flush(d);
        usleep(10000);
        if (shift) {
            x.FakeKeyEvent(d, shift_key, False, 0);
            x.Flush(d);
            usleep(10000);
        }
    }
    // Lower-case letters, digits and blanks.
    void type(const std::string &text)
    {
        for (char c : text) {
            tap(static_cast<KeySym>(static_cast<unsigned char>(c)));
        }
    }
};

// The parts of the status bar at the bottom of a window `width` wide, from the right: the
// volume (20 pixels), the event part (80) when there is one, one drive part (70) when a
// drive is shown, the tape and joystick part (90), the message part.
struct bar_t {
    int top = 0;
    int event_left = -1, drive_left = -1, message_right = 0;
    bar_t(const screenshot_t &s, bool drive, bool event)
    {
        top = s.height - BAR_HEIGHT;
        int right = s.width - 20;
        if (event) {
            right -= 80;
            event_left = right;
        }
        if (drive) {
            right -= 70;
            drive_left = right;
        }
        message_right = right - 90;
    }
    int message_text(const screenshot_t &s) const { return dark_pixels(s, 2, top + 2, message_right - 2, top + 38); }
};

// The window's picture now; false when it cannot be read.
bool shot_of(program_on_x_t &p, screenshot_t *s)
{
    return grab(p.x, p.d, p.w, s);
}

// ---- Reading the text screen off the picture --------------------------------------------

// The text area's rows as letters, digits and signs: each 8 x 8 cell of the picture compared
// with the character ROM's glyphs (inverted ones count as their plain one, '?' for none).
std::vector<std::string> screen_text(const screenshot_t &s, const std::vector<uint8_t> &chargen)
{
    // The background: the colour of most of the picture's middle.
    std::map<uint32_t, int> counts;
    for (int py = s.height / 3; py < s.height * 2 / 3; py++) {
        for (int px = s.width / 3; px < s.width * 2 / 3; px++) {
            const rgb_t c = s.at(px, py);
            counts[static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)]++;
        }
    }
    uint32_t bg = 0;
    int most = 0;
    for (const auto &[c, n] : counts) {
        if (n > most) {
            most = n;
            bg = c;
        }
    }
    const rgb_t background{static_cast<int>(bg >> 16), static_cast<int>((bg >> 8) & 0xff), static_cast<int>(bg & 0xff)};
    // The text area is where the background colour lies (the whole picture when the border
    // has the same colour).
    int left = s.width, top = s.height, right = -1, bottom = -1;
    for (int py = 0; py < s.height - BAR_HEIGHT; py++) {
        for (int px = 0; px < s.width; px++) {
            if (s.at(px, py) == background) {
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        }
    }
    if (right - left + 1 == 384 && bottom - top + 1 == 272) {
        // The border has the background's colour: the text area lies 32 pixels in from the
        // picture's left and 35 down from its top.
        left += 32;
        top += 35;
        right = left + 319;
        bottom = top + 199;
    }
    std::vector<std::string> lines;
    if (right - left + 1 != 320 || bottom - top + 1 != 200 || chargen.size() < 2048) {
        lines.push_back("<no text area: " + std::to_string(left) + "," + std::to_string(top) + " to " +
                        std::to_string(right) + "," + std::to_string(bottom) + ">");
        return lines;
    }
    for (int row = 0; row < 25; row++) {
        std::string line;
        for (int col = 0; col < 40; col++) {
            uint8_t cell[8];
            for (int y = 0; y < 8; y++) {
                cell[y] = 0;
                for (int x = 0; x < 8; x++) {
                    if (s.at(left + col * 8 + x, top + row * 8 + y) != background) {
                        cell[y] = static_cast<uint8_t>(cell[y] | (0x80 >> x));
                    }
                }
            }
            char shown = '?';
            for (int code = 0; code < 256 && shown == '?'; code++) {
                if (std::memcmp(cell, &chargen[static_cast<size_t>(code) * 8], 8) == 0) {
                    const int plain = code & 0x7f;
                    shown = plain == 0 ? '@' : plain <= 26 ? static_cast<char>('A' + plain - 1)
                                           : plain >= 32 && plain < 64 ? static_cast<char>(plain) : '?';
                }
            }
            line += shown;
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string t;
    for (const std::string &l : lines) {
        t += "|" + l + "\n";
    }
    return t;
}

std::vector<uint8_t> free_chargen(void)
{
    return read_file(testdata_path("open-roms") / "chargen_openroms.rom");
}

// ---- The tests -------------------------------------------------------------------------------

TEST(StatusBarOnX, TrueDriveTrackAndLedAndTheAttachMessages)
{
    SKIP_WITHOUT_TESTDATA();
    program_on_x_t p;
    const fs::path media = p.dir.make("media");
    vdrive_test::format_image(media / "disk.d64", DISK_IMAGE_TYPE_D64);
    ASSERT_FALSE(HasFatalFailure());
    write_settings(p, "InitialDiskDir=\"" + media.string() + "\"\n");
    std::vector<std::string> machine = free_roms();
    machine.insert(machine.end(), {"-dos1541", (fs::path(SORREL_BUILD_DIR) / "roms" / "dos1541.bin").string(),
                                   "-truedrive"});
    if (!p.start({"+confirmexit"}, machine)) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    pointer_t ptr{p.x, p.d, p.w};
    keys_t keys{p.x, p.d};
    screenshot_t s;
    ASSERT_TRUE(shot_of(p, &s));
    bar_t bar(s, true, false);
    const int led_x = bar.drive_left + 47, led_y = bar.top + 2;
    auto led = [&](const screenshot_t &shot) { return shot.at(led_x + 8, led_y + 6); };
    auto label = [&](const screenshot_t &shot) { return crop(shot, bar.drive_left + 2, bar.top + 2, 43, 16); };
    // The drive's part: its unit and track, and the LED dark.
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &s) && dark_pixels(s, bar.drive_left + 2, bar.top + 2,
                                                                  bar.drive_left + 45, bar.top + 18) > 20; }, 5000, 100))
        << "no drive part";
    save_png(s, "statusbar_drive_start.png");
    EXPECT_EQ(led(s), (rgb_t{0, 0, 0})) << "the LED is dark while the drive waits";
    const screenshot_t start_label = label(s);
    const int window_width = s.width, window_height = s.height;
    const int message_before = bar.message_text(s);

    // Alt+8, a double click on the disk: attached, and the message says so.
    ptr.move(s.width / 2, s.height / 2);
    ptr.alt_key(XK_8);
    screenshot_t open;
    dialog_box_t box;
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &open) && (box = find_dialog(open)).left >= 0; }, 10000, 100))
        << "no selector after Alt+8";
    // (its list filled a frame or more later)
    std::vector<std::pair<int, int>> files;
    poll_until([&] {
        files = shot_of(p, &open) ? text_rows(open, box.control_x(12), box.control_x(330), box.control_y(36),
                                              box.control_y(252))
                                  : std::vector<std::pair<int, int>>{};
        return files.size() == 2;
    }, 10000, 100);
    save_png(open, "statusbar_attach_selector.png");
    ASSERT_EQ(files.size(), 2u) << "the way up and disk.d64";
    ptr.double_click(box.control_x(50), (files[1].first + files[1].second) / 2);
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &s) && find_dialog(s).left < 0 && s.width == window_width
                                        && s.height == window_height; }, 10000, 100))
        << "the selector stays, or the window is not back at its size";
    EXPECT_TRUE(poll_until([&] { return shot_of(p, &s) && bar.message_text(s) > message_before + 50; }, 10000, 50))
        << "no attach message";
    save_png(s, "statusbar_attached.png");
    const screenshot_t attached_message = crop(s, 0, bar.top, bar.message_right, BAR_HEIGHT);

    // LOAD"$",8 (on the positional key map the quote is Shift+2): the LED lights while the
    // directory is read and the track moves; once it is read, the LED is dark again.
    ptr.move(s.width / 2, s.height / 2);
    keys.type("load");
    keys.tap(XK_2, true);
    keys.tap(XK_4, true);
    keys.tap(XK_2, true);
    keys.type(",8");
    keys.tap(XK_Return);
    int brightest = 0, dark_again = 0;
    bool moved = false;
    screenshot_t lit_shot;
    // (looked at every few milliseconds for up to a minute, however slowly the machine runs)
    poll_until([&] {
        if (shot_of(p, &s)) {
            const rgb_t l = led(s);
            if (l.r > brightest) {
                brightest = l.r;
                lit_shot = s;
            }
            moved = moved || !same(label(s), start_label);
            dark_again = brightest > 0 && l == rgb_t{0, 0, 0} ? dark_again + 1 : 0;
        }
        return brightest > 0 && moved && dark_again > 20;
    }, 60000, 10);
    if (brightest > 0) {
        save_png(lit_shot, "statusbar_drive_reading.png");
    }
    save_png(s, "statusbar_drive_read.png");
    EXPECT_GT(brightest, 100) << "the LED did not light while the directory was read";
    EXPECT_EQ(lit_shot.width > 0 ? lit_shot.at(led_x + 8, led_y + 6).g : -1, 0) << "a 1541's LED is red";
    EXPECT_TRUE(moved) << "the track did not change";
    EXPECT_GT(dark_again, 20) << "the LED stays lit";
    // The track's text ends short of the LED.
    EXPECT_GT(dark_pixels(s, bar.drive_left + 2, bar.top + 2, bar.drive_left + 45, bar.top + 18), 20);
    EXPECT_EQ(dark_pixels(s, bar.drive_left + 45, bar.top + 2, bar.drive_left + 47, bar.top + 18), 0)
        << "the track's text runs into the LED";

    // Alt+A detaches: another message, and after five speed updates (ten seconds) none.
    ptr.move(s.width / 2, s.height / 2);
    ptr.alt_key(XK_a);
    EXPECT_TRUE(poll_until([&] { return shot_of(p, &s) && bar.message_text(s) > 50
                                        && !same(crop(s, 0, bar.top, bar.message_right, BAR_HEIGHT), attached_message); },
                           3000, 50)) << "no detach message";
    save_png(s, "statusbar_detached.png");
    EXPECT_TRUE(poll_until([&] { return shot_of(p, &s) && bar.message_text(s) == 0; }, 16000, 200))
        << "the message does not fade";
    save_png(s, "statusbar_faded.png");
}

TEST(StatusBarOnX, FortyCharactersTypedWithShortPressesArriveWhole)
{
    SKIP_WITHOUT_TESTDATA();
    program_on_x_t p;
    const std::vector<uint8_t> chargen = free_chargen();
    if (!p.start({"+confirmexit"}, free_roms())) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    screenshot_t s;
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &s) && has_line(screen_text(s, chargen), "READY."); }, 10000, 100))
        << "the screen is not read as text:\n" << joined(screen_text(s, chargen));
    pointer_t ptr{p.x, p.d, p.w};
    ptr.move(s.width / 2, s.height / 2);
    keys_t keys{p.x, p.d};
    const std::string text = "10 rem a good brown fox jumps over 12345";
    ASSERT_EQ(text.size(), 40u);
    keys.type(text);
    std::string expected;
    for (char c : text) {
        expected += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(poll_until([&] { return shot_of(p, &s) && has_line(screen_text(s, chargen), expected); }, 10000, 100))
        << joined(screen_text(s, chargen));
    save_png(s, "statusbar_typed.png");
}

TEST(StatusBarOnX, BothLinesOfThePlaybackTimeAreShown)
{
    program_on_x_t p;
    write_settings(p, "EventSnapshotDir=\"" + p.dir.make("history").string() + "/\"\n");
    const std::vector<uint8_t> kernal = read_file(fs::path(SORREL_BUILD_DIR) / "roms" / "ui_screen.bin");
    ASSERT_EQ(kernal.size(), 0x2000u) << "ui_screen.bin was not built";
    x11_test::write_file(p.dir / "kernal.bin", kernal);
    x11_test::write_file(p.dir / "basic.bin", std::vector<uint8_t>(0x2000, 0x60));
    x11_test::write_file(p.dir / "chargen.bin", std::vector<uint8_t>(0x1000, 0));
    if (!p.start({"+confirmexit"}, {"-kernal", (p.dir / "kernal.bin").string(), "-basic", (p.dir / "basic.bin").string(),
                                    "-chargen", (p.dir / "chargen.bin").string(), "-c64dtvromimage", ""})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    screenshot_t s;
    ASSERT_TRUE(shot_of(p, &s));
    const bar_t bar(s, false, true);
    // Whether the bar has an event part, and the text in a band of its rows (relative to the
    // bar's top).
    auto event_part = [&](const screenshot_t &shot) {
        return shot.at(bar.event_left, bar.top + 20) == rgb_t{160, 160, 160};
    };
    auto event_text = [&](const screenshot_t &shot, int y0, int y1) {
        return dark_pixels(shot, bar.event_left + 2, bar.top + y0, bar.event_left + 78, bar.top + y1);
    };
    // The Snapshot menu's Start/Stop Recording History and Start/Stop Playback History.
    ui_user_t u{p};
    const std::string recording = "Start/Stop Recording History", playback = "Start/Stop Playback History";
    ASSERT_TRUE(u.choose("Snapshot", {recording}));
    EXPECT_TRUE(poll_until([&] { return shot_of(p, &s) && event_part(s) && event_text(s, 0, 40) > 30; }, 10000, 100))
        << "no recording shown";
    save_png(s, "statusbar_recording.png");
    sleep(3);
    ASSERT_TRUE(u.choose("Snapshot", {recording}));
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &s) && !event_part(s); }, 10000, 100))
        << "the recording does not stop";
    ASSERT_TRUE(u.choose("Snapshot", {playback}));
    // "Playback" above "00:0n (00:03)", both whole: nothing in the part's lowest rows, where
    // a third line, or a line cut by the bar's edge, would be.
    ASSERT_TRUE(poll_until([&] { return shot_of(p, &s) && event_part(s) && event_text(s, 0, 40) > 30; }, 10000, 50))
        << "no playback shown";
    usleep(200000);
    ASSERT_TRUE(shot_of(p, &s));
    save_png(s, "statusbar_playback.png");
    EXPECT_GT(event_text(s, 0, 13), 20) << "the first line";
    EXPECT_GT(event_text(s, 14, 34), 30) << "the second line";
    EXPECT_EQ(event_text(s, 35, 40), 0) << "a line cut at the bottom";
}

#endif

// ---- Started without ROM files ---------------------------------------------------------------

// The reason, where the ROM files go, and the status.
void expect_reason(const std::string &output, const fs::path &data)
{
    EXPECT_NE(output.find("Couldn't load kernal ROM `kernal'."), std::string::npos) << output;
    EXPECT_NE(output.find("Machine initialization failed."), std::string::npos) << output;
    EXPECT_NE(output.find((data / "sorrel" / "C64DTV").string() + "/"), std::string::npos) << output;
}

TEST(StartWithoutRoms, SaysWhyOnStandardError)
{
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "-console" : "no display");
        temp_dir dir;
        std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel"};
        if (console) {
            args.push_back("-console");
        }
        const program_result r = run_program(args, 20000, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                          "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                                          "XDG_DATA_HOME=" + (dir / "data").string()});
        EXPECT_EQ(r.status, 255) << r.output;
        expect_reason(r.output, dir / "data");
    }
}

#ifdef HAVE_XLIB_HEADERS

TEST(StartWithoutRoms, WithAWindowSystemTheReasonIsInABoxToo)
{
    if (find_program("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    xlib_t x;
    if (!x.load() || !x.load_xtest()) {
        GTEST_SKIP() << "libX11 or libXtst cannot be loaded";
    }
    x.SetErrorHandler(ignore_x_error);
    xvfb_t xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    temp_dir dir;
    const fs::path out = dir / "stderr.txt";
    const pid_t pid = spawn_program({std::string(SORREL_BIN_DIR) + "/sorrel"},
                                    {"DISPLAY=" + xvfb.display, "SDL_AUDIODRIVER=dummy",
                                     "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                     "XDG_DATA_HOME=" + (dir / "data").string()},
                                    out.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    Display *d = nullptr;
    poll_until([&] { return (d = x.OpenDisplay(xvfb.display.c_str())) != nullptr; }, 5000, 100);
    ASSERT_NE(d, nullptr);
    // The program shows no window but the box: the first top-level window that is shown (its
    // title may be in an encoding Xlib's plain name lookup does not give).
    Window box = 0;
    screenshot_t s;
    poll_until([&] {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        box = 0;
        if (x.QueryTree(d, x.root_window(d), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && box == 0; i++) {
                if (grab(x, d, children[i], &s) && s.width > 200) {
                    box = children[i];
                }
            }
            if (children != nullptr) {
                x.Free(children);
            }
        }
        return box != 0;
    }, 15000, 100);
    if (box == 0) {
        x.CloseDisplay(d);
        FAIL() << "no error box\n" << log_text(out);
    }
    usleep(300000);  // drawn whole
    grab(x, d, box, &s);
    save_png(s, "start_without_roms_box.png");
    // The box waits: the program is still there, its reason already on standard error.
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program did not wait for the box";
    expect_reason(log_text(out), dir / "data");
    // The lines of light text on the box's dark face above the button: the reason, what
    // failed, where the ROM files go and the folder.
    int lines = 0;
    bool in_line = false;
    for (int py = 0; py < s.height * 2 / 3; py++) {
        bool light = false;
        for (int px = 0; px < s.width && !light; px++) {
            const rgb_t c = s.at(px, py);
            light = c.r + c.g + c.b > 450;
        }
        lines += light && !in_line ? 1 : 0;
        in_line = light;
    }
    EXPECT_EQ(lines, 4) << "the box's lines of text";
    // OK (at the box's bottom, in the middle) ends the program with status 255.
    pointer_t ptr{x, d, box};
    ptr.click(s.width / 2, s.height - 40);
    x.CloseDisplay(d);
    EXPECT_EQ(program.wait(10000), 255) << log_text(out);
}

#endif

} // namespace
