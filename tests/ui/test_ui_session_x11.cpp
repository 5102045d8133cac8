// A person's session with the real program on an X display (Xvfb), by clicks and keys alone,
// on Sorrel's own boot ROMs with the sound playing (SDL's dummy audio):
// - dialogs opened and closed in a row, by Cancel, Esc and the title bar's close box, bring
//   no sound error (the emulation stands while a dialog is open, and the sound output must
//   not then run dry and pile up the frames it waited for); a dialog kept open for seconds
//   leaves the speed shown next alone; and after every way of closing a dialog the main
//   window's accelerators work at once;
// - every file selector opens in the folder its setting names (the snapshot save selector
//   too), and the folder a snapshot is saved in is where the load selector opens next;
// - double size from the settings file or the command line opens the window at twice the
//   width.
// Skips (with the reason) where Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

const int BOX = 0xb0c5;          // a message box, drawn as a dialog
const int SOUND = 194;           // Settings, "Sound settings..."
const int DISK = 202;            // the disk selector (Alt+8) and the autostart selector
const int TAPE = 210;            // the tape selector (Alt+T)
const int SELECTOR = 1536;       // a selector without a hook
const int SNAPSHOT_SAVE = 112;   // the snapshot save selector, with the options
const int FILE_LIST = 1120, FOLDER = 1137, FILE_NAME = 1152;

// The program on our own boot ROMs with these lines in its settings file and these options;
// false (skipped or failed) when it cannot run here.
bool start_with(program_on_x_t &p, const std::vector<std::string> &settings,
                const std::vector<std::string> &options = {})
{
    fs::create_directories(p.cfg / "sorrel");
    std::ofstream ini(p.cfg / "sorrel" / "kelp.ini");
    ini << "[C64DTV]\n";
    for (const std::string &s : settings) {
        ini << s << "\n";
    }
    ini.close();
    const std::string bin = SORREL_BIN_DIR;
    std::vector<std::string> args = options;
    args.insert(args.end(), {"+confirmexit", "-kernal", bin + "/C64DTV/sorrel-kernal.bin", "-basic",
                             bin + "/C64DTV/sorrel-basic.bin", "-chargen", bin + "/C64DTV/sorrel-chargen.bin"});
    if (!p.start(args, {})) {
        return false;
    }
    if (!p.x.load_xtest()) {
        p.skip = "libXtst cannot be loaded";
        return false;
    }
    return true;
}

// The close box at the right end of a dialog's title bar.
ui_item_t close_box_of(const ui_item_t &dialog)
{
    ui_item_t box = dialog;
    box.x = dialog.x + dialog.width - 22;
    box.width = box.height = 20;
    return box;
}

void double_click(const ui_user_t &u, const ui_item_t &item)
{
    u.point(item);
    for (int i = 0; i < 2; i++) {
        u.p.x.FakeButtonEvent(u.p.d, 1, True, 0);
        u.p.x.Flush(u.p.d);
        usleep(50000);
        u.p.x.FakeButtonEvent(u.p.d, 1, False, 0);
        u.p.x.Flush(u.p.d);
        usleep(i == 0 ? 90000 : 300000);
    }
}

// The speed in the main window's title ("... at 100% speed, 50 fps"), or -1.
int title_speed(const ui_report_t &r)
{
    if (r.windows.empty()) {
        return -1;
    }
    const std::string &t = r.windows.front().title;
    const size_t at = t.rfind(" at ");
    if (at == std::string::npos || t.find("% speed", at) == std::string::npos) {
        return -1;
    }
    return std::atoi(t.c_str() + at + 4);
}

enum opener_t { BY_MENU, BY_ALT_8 };
enum closer_t { BY_CANCEL, BY_ESC, BY_CLOSE_BOX };

struct round_t {
    opener_t opener;
    int dialog;
    closer_t closer;
};

// Opens the dialog of the round; the report with it in front.
ui_report_t open(const ui_user_t &u, const round_t &round)
{
    if (round.opener == BY_MENU) {
        EXPECT_TRUE(u.choose("Settings", {"Sound settings..."}));
    } else {
        u.key(XK_8, XK_Alt_L);
    }
    return u.open_dialog(round.dialog);
}

void close(const ui_user_t &u, const ui_report_t &r, const round_t &round)
{
    switch (round.closer) {
    case BY_CANCEL:
        u.click(*r.control(round.dialog, 2));
        break;
    case BY_ESC:
        u.key(XK_Escape);
        break;
    case BY_CLOSE_BOX:
        u.click(close_box_of(*r.dialog(round.dialog)));
        break;
    }
}

TEST(SessionOnX, DialogsInARowLeaveTheSoundTheSpeedAndTheAcceleratorsAlone)
{
    program_on_x_t p;
    if (!start_with(p, {})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    // Opened by the menu or by Alt+8 (an accelerator, right after a close box), closed every
    // way, quickly one after the other.
    const round_t rounds[] = {
        {BY_MENU, SOUND, BY_CANCEL},     {BY_MENU, SOUND, BY_ESC},      {BY_MENU, SOUND, BY_CLOSE_BOX},
        {BY_ALT_8, DISK, BY_CLOSE_BOX},  {BY_ALT_8, DISK, BY_CANCEL},   {BY_MENU, SOUND, BY_CLOSE_BOX},
        {BY_ALT_8, DISK, BY_ESC},        {BY_MENU, SOUND, BY_CANCEL},   {BY_MENU, SOUND, BY_CLOSE_BOX},
        {BY_ALT_8, DISK, BY_CLOSE_BOX},  {BY_ALT_8, DISK, BY_ESC},      {BY_MENU, SOUND, BY_ESC},
    };
    const char *const closers[] = {"Cancel", "Esc", "the close box"};
    int n = 0;
    for (const round_t &round : rounds) {
        n++;
        SCOPED_TRACE("round " + std::to_string(n) + ", the one before closed by " +
                     (n > 1 ? closers[rounds[n - 2].closer] : "-"));
        const ui_report_t r = open(u, round);
        if (r.dialog(round.dialog) == nullptr) {
            u.save_screen("session_round" + std::to_string(n));
        }
        ASSERT_NE(r.dialog(round.dialog), nullptr) << "the dialog opens\n" << log_tail(p.log);
        close(u, r, round);
        ASSERT_TRUE(u.gone(round.dialog)) << "it closes by " << closers[round.closer];
        EXPECT_EQ(u.report().dialog(BOX), nullptr) << "a box after the dialog\n" << log_tail(p.log);
    }
    // The sound keeps playing: after a few frames more, still no box and no overflow.
    usleep(1500000);
    EXPECT_EQ(u.report().dialog(BOX), nullptr) << log_tail(p.log);
    EXPECT_EQ(log_text(p.log).find("overflow"), std::string::npos) << log_tail(p.log);

    // A dialog kept open for five seconds: the speed shown from its closing on is the
    // machine's, not the time the dialog stood (which would show a few percent).
    ASSERT_TRUE(u.choose("Settings", {"Sound settings..."}));
    ui_report_t r = u.open_dialog(SOUND);
    ASSERT_NE(r.dialog(SOUND), nullptr);
    usleep(5000000);
    u.click(close_box_of(*r.dialog(SOUND)));
    ASSERT_TRUE(u.gone(SOUND));
    std::vector<int> shown;
    poll_until([&] {
        const int speed = title_speed(u.report());
        if (speed >= 0 && (shown.empty() || shown.back() != speed)) {
            shown.push_back(speed);
        }
        return false;
    }, 3500, 100);
    ASSERT_FALSE(shown.empty()) << "the title shows the speed";
    for (int speed : shown) {
        EXPECT_GE(speed, 50) << "a speed shown after the dialog closed";
    }
    // And the accelerator works right after that close box too.
    u.key(XK_8, XK_Alt_L);
    EXPECT_NE(u.open_dialog(DISK).dialog(DISK), nullptr) << "Alt+8 after the close box";
}

TEST(SessionOnX, SelectorsOpenInTheirFoldersAndTheSnapshotFolderIsKept)
{
    program_on_x_t p;
    const fs::path folders = p.dir / "folders";
    struct selector_t {
        const char *name;
        const char *setting;
        KeySym alt_key;                  // opened by Alt and the key, else by the menu
        const char *menu;
        std::vector<std::string> path;
        int dialog;
    };
    const selector_t selectors[] = {
        {"disk", "InitialDiskDir", XK_8, nullptr, {}, DISK},
        {"tape", "InitialTapeDir", XK_t, nullptr, {}, TAPE},
        {"autostart", "InitialAutostartDir", 0, "File", {"Autostart disk image..."}, DISK},
        {"snapshot load", "InitialSnapshotDir", 0, "Snapshot", {"Load snapshot image..."}, SELECTOR},
        {"snapshot save", "InitialSnapshotDir", 0, "Snapshot", {"Save snapshot image..."}, SNAPSHOT_SAVE},
        {"flip list", "InitialDefaultDir", 0, "File", {"Flip list", "Load flip list"}, SELECTOR},
    };
    std::vector<std::string> settings;
    for (const selector_t &s : selectors) {
        fs::create_directories(folders / s.setting);
        settings.push_back(std::string(s.setting) + "=\"" + (folders / s.setting).string() + "\"");
    }
    const fs::path snapshots = folders / "InitialSnapshotDir";
    fs::create_directories(snapshots / "kept");
    if (!start_with(p, settings)) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    for (const selector_t &s : selectors) {
        SCOPED_TRACE(s.name);
        if (s.menu != nullptr) {
            ASSERT_TRUE(u.choose(s.menu, s.path));
        } else {
            u.key(s.alt_key, XK_Alt_L);
        }
        const ui_report_t r = u.open_dialog(s.dialog);
        ASSERT_NE(r.control(s.dialog, FOLDER), nullptr) << "the selector opens";
        EXPECT_EQ(r.control(s.dialog, FOLDER)->text, (folders / s.setting).lexically_normal().string())
            << "the folder of " << s.setting;
        u.key(XK_Escape);
        ASSERT_TRUE(u.gone(s.dialog));
    }

    // A snapshot saved into a folder opened in the save selector: the load selector opens there.
    ASSERT_TRUE(u.choose("Snapshot", {"Save snapshot image..."}));
    ui_report_t r = u.open_dialog(SNAPSHOT_SAVE);
    const ui_item_t *kept = r.entry(SNAPSHOT_SAVE, FILE_LIST, "kept/");
    ASSERT_NE(kept, nullptr) << "the subfolder is listed";
    double_click(u, *kept);
    const std::string kept_folder = (snapshots / "kept").lexically_normal().string();
    r = u.wait([&](const ui_report_t &x) {
        const ui_item_t *f = x.control(SNAPSHOT_SAVE, FOLDER);
        return f != nullptr && f->text == kept_folder;
    });
    ASSERT_NE(r.control(SNAPSHOT_SAVE, FILE_NAME), nullptr);
    ASSERT_EQ(r.control(SNAPSHOT_SAVE, FOLDER)->text, kept_folder) << "a double click opens the subfolder";
    u.click(*r.control(SNAPSHOT_SAVE, FILE_NAME));
    u.type("state");
    u.key(XK_Return);
    ASSERT_TRUE(u.gone(SNAPSHOT_SAVE));
    ASSERT_TRUE(poll_until([&] { return fs::exists(snapshots / "kept" / "state.ksf"); }, 5000, 100))
        << log_tail(p.log);
    ASSERT_TRUE(u.choose("Snapshot", {"Load snapshot image..."}));
    r = u.open_dialog(SELECTOR);
    ASSERT_NE(r.control(SELECTOR, FOLDER), nullptr);
    EXPECT_EQ(r.control(SELECTOR, FOLDER)->text, kept_folder);
    EXPECT_NE(r.entry(SELECTOR, FILE_LIST, "state.ksf"), nullptr) << "the saved snapshot is listed";
}

TEST(SessionOnX, DoubleSizeFromTheSettingsFileOrTheCommandLine)
{
    struct start_t {
        const char *name;
        std::vector<std::string> settings, options;
    };
    const start_t starts[] = {
        {"single size", {}, {}},
        {"VICIIDoubleSize=1 in kelp.ini", {"VICIIDoubleSize=1"}, {}},
        {"-VICIIdsize", {}, {"-VICIIdsize"}},
    };
    int single = 0;
    for (const start_t &s : starts) {
        SCOPED_TRACE(s.name);
        program_on_x_t p;
        if (!start_with(p, s.settings, s.options)) {
            if (!p.skip.empty()) {
                GTEST_SKIP() << p.skip;
            }
            return;
        }
        const ui_user_t u{p};
        const ui_report_t r = u.wait([](const ui_report_t &x) { return !x.windows.empty(); });
        ASSERT_FALSE(r.windows.empty());
        if (single == 0) {
            single = r.windows.front().width;
            EXPECT_GT(single, 0);
        } else {
            EXPECT_EQ(r.windows.front().width, 2 * single) << "the window at twice the width";
        }
    }
}

#endif

} // namespace
