// Every settings dialog opened once by the real program on an X display (Xvfb) through its
// menu, each page of a property sheet shown through its tab, and a screenshot of each saved
// in the tests' output folder (dialog_*.png) for a person to look at; the dialogs are closed
// with Cancel. A dialog that does not appear fails. Skips (with the reason) when Xvfb, Xlib
// or XTest are missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

using namespace x11_test;

// The ROM files: our KERNAL (also in the flash image), a BASIC of RTS, and a character ROM
// whose character 1 is a solid block.
std::vector<std::string> rom_args(const fs::path &dir, bool *ok)
{
    std::vector<uint8_t> kernal = read_file(fs::path(SORREL_BUILD_DIR) / "roms" / "ui_screen.bin");
    *ok = kernal.size() == 0x2000;
    std::vector<uint8_t> chargen(0x1000, 0);
    for (int i = 8; i < 16; i++) {
        chargen[static_cast<size_t>(i)] = 0xff;
    }
    std::vector<uint8_t> flash(2 * 1024 * 1024, 0xff);
    if (*ok) {
        std::copy(kernal.begin(), kernal.end(), flash.begin() + 0xe000);
    }
    write_file(dir / "kernal.bin", kernal);
    write_file(dir / "basic.bin", std::vector<uint8_t>(0x2000, 0x60));
    write_file(dir / "chargen.bin", chargen);
    write_file(dir / "dtvrom.bin", flash);
    return {"-kernal", (dir / "kernal.bin").string(), "-basic", (dir / "basic.bin").string(),
            "-chargen", (dir / "chargen.bin").string(), "-c64dtvromimage", (dir / "dtvrom.bin").string()};
}

#ifdef HAVE_XLIB_HEADERS

// The box of pixels that differ between two screenshots of the same size (a dialog lies
// between the menu bar and the status bar).
struct box_t {
    int x0, y0, x1, y1;
    bool empty() const { return x1 < x0; }
};

box_t changed(const screenshot_t &a, const screenshot_t &b)
{
    // Between the menu bar and the status bar, whose texts change by themselves.
    box_t r = {a.width, a.height, -1, -1};
    for (int py = 22; py < std::min(a.height, b.height) - 45; py++) {
        for (int px = 0; px < std::min(a.width, b.width); px++) {
            if (a.at(px, py) != b.at(px, py)) {
                r.x0 = std::min(r.x0, px);
                r.y0 = std::min(r.y0, py);
                r.x1 = std::max(r.x1, px);
                r.y1 = std::max(r.y1, py);
            }
        }
    }
    return r;
}

struct menu_path_t {
    const char *name;     // the screenshot's name
    int title;            // the menu bar's title
    int row;              // its row
    int sub_row;          // the submenu's row, or -1
    bool sheet;
};

TEST(DialogsOnX, EveryDialogOpensAndShowsItsControls)
{
    program_on_x_t p;
    bool roms_built = false;
    const std::vector<std::string> roms = rom_args(p.dir.path(), &roms_built);
    ASSERT_TRUE(roms_built) << "ui_screen.bin was not built";
    if (!p.start({"+confirmexit"}, roms)) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    screenshot_t first;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &first)) << "the window cannot be read";
    // Room for the largest dialog.
    // (A window must lie on the screen whole to be read.)
    auto move_resize = reinterpret_cast<int (*)(Display *, Window, int, int, unsigned int, unsigned int)>(
        dlsym(p.x.handle, "XMoveResizeWindow"));
    ASSERT_NE(move_resize, nullptr);
    move_resize(p.d, p.w, 0, 0, 1000, 740);
    p.x.Sync(p.d, False);
    screenshot_t base;
    ASSERT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &base) && base.width == 1000 && base.height == 740; },
                           5000, 50))
        << "the window did not take the new size: " << base.width << "x" << base.height;
    usleep(500000);
    ASSERT_TRUE(grab(p.x, p.d, p.w, &base));
    pointer_t ptr{p.x, p.d, p.w};
    const std::vector<std::pair<int, int>> titles = text_runs(base, 3, 18, 0, base.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "the menu bar's six titles";
    const int FILE_MENU = 0, SNAPSHOT = 1, OPTIONS = 2, SETTINGS = 3, HELP = 5;
    (void)FILE_MENU;
    const menu_path_t dialogs[] = {
        {"video", SETTINGS, 0, -1, true},       {"peripherals", SETTINGS, 1, -1, true},
        {"drives", SETTINGS, 2, -1, true},      {"vicii", SETTINGS, 3, -1, false},
        {"joystick", SETTINGS, 4, -1, false},   {"keyboard", SETTINGS, 5, -1, true},
        {"sound", SETTINGS, 6, -1, false},      {"sid", SETTINGS, 7, -1, true},
        {"roms", SETTINGS, 8, -1, true},        {"ram", SETTINGS, 9, -1, false},
        {"record_sound", SNAPSHOT, 11, -1, false}, {"netplay", SNAPSHOT, 13, -1, false},
        {"custom_speed", OPTIONS, 1, 6, false}, {"about", HELP, 0, -1, false},
        {"options_help", HELP, 1, -1, false},   {"contributors", HELP, 2, -1, false},
    };
    for (const menu_path_t &m : dialogs) {
        SCOPED_TRACE(m.name);
        const int tx = (titles[m.title].first + titles[m.title].second) / 2;
        // The menu opens (clicked again while the window is still catching up).
        screenshot_t open;
        std::vector<std::pair<int, int>> rows;
        for (int attempt = 0; attempt < 4 && static_cast<int>(rows.size()) <= m.row; attempt++) {
            ptr.click(tx, 10);
            ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
            rows = text_rows(open, titles[m.title].first, titles[m.title].first + 120, 22, open.height - 40);
            if (static_cast<int>(rows.size()) <= m.row) {
                ptr.move(500, 600);
                usleep(700000);
            }
        }
        if (static_cast<int>(rows.size()) <= m.row) {
            save_png(open, std::string("dialog_") + m.name + "_menu_failed.png");
        }
        ASSERT_GT(static_cast<int>(rows.size()), m.row) << "the menu is open";
        const int ry = (rows[static_cast<size_t>(m.row)].first + rows[static_cast<size_t>(m.row)].second) / 2;
        if (m.sub_row < 0) {
            ptr.click(titles[m.title].first + 40, ry);
        } else {
            // The submenu opens beside the menu, its first row level with the hovered one.
            ptr.move(titles[m.title].first + 40, ry);
            screenshot_t sub;
            ASSERT_TRUE(grab(p.x, p.d, p.w, &sub));
            const int menu_x = titles[m.title].first;
            // (the menu is about 240 pixels wide; the black around the picture is no text,
            // so the right side is looked at first)
            std::vector<std::pair<int, int>> beside = text_runs(sub, ry - 5, ry + 5, menu_x + 240, sub.width, 6);
            if (beside.empty()) {
                beside = text_runs(sub, ry - 5, ry + 5, 0, menu_x - 4, 6);
            }
            ASSERT_FALSE(beside.empty()) << "the submenu is open";
            const int sx = beside.front().first;
            // Its rows (seven, about 19 pixels apart; the black around the picture below
            // them is no row).
            std::vector<std::pair<int, int>> srows;
            for (const auto &r : text_rows(sub, sx, sx + 50, ry - 8, ry + 150)) {
                if (r.second - r.first < 18) {
                    srows.push_back(r);
                }
            }
            ASSERT_GT(static_cast<int>(srows.size()), m.sub_row);
            const auto &target = srows[static_cast<size_t>(m.sub_row)];
            ptr.move(sx + 10, ry);
            ptr.click(sx + 10, (target.first + target.second) / 2);
        }
        screenshot_t shown;
        box_t b = {0, 0, -1, -1};
        ASSERT_TRUE(poll_until([&] {
            usleep(300000);  // drawn whole
            return grab(p.x, p.d, p.w, &shown) && !(b = changed(base, shown)).empty() && b.y1 - b.y0 > 40;
        }, 4000, 100)) << "the dialog appears";
        save_png(crop(shown, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1), std::string("dialog_") + m.name + ".png");
        if (m.sheet) {
            // The tabs: the text row below the title bar.
            const std::vector<std::pair<int, int>> drows = text_rows(shown, b.x0 + 4, b.x1 - 4, b.y0 + 22, b.y0 + 60);
            if (!drows.empty()) {
                const int tab_y = (drows[0].first + drows[0].second) / 2;
                const std::vector<std::pair<int, int>> tabs = text_runs(shown, drows[0].first, drows[0].second + 1,
                                                                        b.x0 + 2, b.x1 - 2, 9);
                for (size_t t = 1; t < tabs.size(); t++) {
                    ptr.click((tabs[t].first + tabs[t].second) / 2, tab_y);
                    usleep(300000);
                    screenshot_t page;
                    ASSERT_TRUE(grab(p.x, p.d, p.w, &page));
                    const box_t pb = changed(base, page);
                    save_png(crop(page, pb.x0, pb.y0, pb.x1 - pb.x0 + 1, pb.y1 - pb.y0 + 1),
                             std::string("dialog_") + m.name + "_page" + std::to_string(t) + ".png");
                }
            }
        }
        // Cancel, at the bottom right (else the window's close button, at the right of its
        // title bar).
        screenshot_t now;
        ASSERT_TRUE(grab(p.x, p.d, p.w, &now));
        const box_t nb = changed(base, now);
        bool closed = false;
        for (int attempt = 0; attempt < 3 && !closed; attempt++) {
            ptr.click(attempt == 0 ? nb.x1 - 45 : nb.x1 - 11, attempt == 0 ? nb.y1 - 14 : nb.y0 + 9);
            closed = poll_until([&] {
                screenshot_t after;
                if (!grab(p.x, p.d, p.w, &after)) {
                    return false;
                }
                // Gone when most of its title bar is.
                int same = 0, all = 0;
                for (int py = nb.y0 + 2; py < nb.y0 + 16; py++) {
                    for (int px = nb.x0 + 4; px < nb.x1 - 30; px++, all++) {
                        same += after.at(px, py) == now.at(px, py) ? 1 : 0;
                    }
                }
                return all > 0 && same * 2 < all;
            }, 1500, 100);
        }
        EXPECT_TRUE(closed) << "the dialog closes";
        ptr.move(500, 400);
        usleep(200000);
        grab(p.x, p.d, p.w, &base);
    }
}

#endif

} // namespace

// ---- Dialogs used through the program's report of what it shows ----------------------------

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

const int BOX = 0xb0c5;              // a message box, drawn as a dialog
const int SOUND = 194, SOUND_FREQUENCY = 245;
const int JOYSTICK = 177, KEYSET_A_BUTTON = 217, KEYSET_A = 185, NORTH_WEST = 232, NORTH_WEST_KEY = 241;
const int KEY_CAPTURE = 193;
const int FILE_LIST = 1120, FILE_FILTER = 1136, FILE_NAME = 1152;
const int NEW_TYPE = 254, CREATE_IMAGE = 253;
const int KEYBOARD = 341, DUMP_KEYSET = 593;
const int ROMS = 589, ROMSET_PAGE = 573, ROMSET_NEW = 555, ROMSET_NEW_DIALOG = 581, ROMSET_NEW_NAME = 565;

// The program on our ROMs, with settings written to its configuration file first; false
// (skipped or failed) when it cannot run here.
bool start_with(program_on_x_t &p, const std::vector<std::string> &settings, const std::vector<std::string> &options = {})
{
    bool roms_built = false;
    const std::vector<std::string> roms = rom_args(p.dir.path(), &roms_built);
    EXPECT_TRUE(roms_built) << "ui_screen.bin was not built";
    fs::create_directories(p.cfg / "sorrel");
    std::ofstream ini(p.cfg / "sorrel" / "kelp.ini");
    ini << "[C64DTV]\n";
    for (const std::string &s : settings) {
        ini << s << "\n";
    }
    ini.close();
    return roms_built && p.start(options, roms) && p.x.load_xtest();
}

std::string ini_text(const program_on_x_t &p)
{
    return log_text(p.cfg / "sorrel" / "kelp.ini");
}

// Settings → Save current settings, and its box answered with Enter.
void save_settings(const ui_user_t &u)
{
    ASSERT_TRUE(u.choose("Settings", {"Save current settings"}));
    ui_report_t r = u.open_dialog(BOX);
    ASSERT_NE(r.dialog(BOX), nullptr) << "the box that tells the settings were saved";
    u.key(XK_Return);
    EXPECT_TRUE(u.gone(BOX)) << "Enter closes the box";
}

// Clicks a combo open, then the entry of the text; the list shows and closes again.
void choose_from_list(const ui_user_t &u, int dialog, int combo, const std::string &text, const std::string &name)
{
    ui_report_t r = u.report();
    const ui_item_t *box = r.control(dialog, combo);
    ASSERT_NE(box, nullptr) << name << ": the drop-down box";
    u.click(*box);
    r = u.wait([&](const ui_report_t &x) { return x.entry(dialog, combo, text) != nullptr; });
    const ui_item_t *entry = r.entry(dialog, combo, text);
    if (entry == nullptr) {
        u.save_screen("list_" + name);
    }
    ASSERT_NE(r.popup(dialog, combo), nullptr) << name << ": the list opens on a click";
    ASSERT_NE(entry, nullptr) << name << ": the list holds " << text;
    u.click(*entry);
    r = u.wait([&](const ui_report_t &x) { return x.popup(dialog, combo) == nullptr; });
    EXPECT_EQ(r.popup(dialog, combo), nullptr) << name << ": the list closes after the choice";
}

std::vector<std::string> entries_of(const ui_report_t &r, int dialog, int list)
{
    std::vector<std::string> out;
    for (const ui_item_t *i : r.all("entry")) {
        if (i->number(0) == dialog && i->number(1) == list) {
            out.push_back(i->text);
        }
    }
    return out;
}

// A drop-down list opened with a click and a value chosen with a click, in the sound
// settings (the setting saved), the file selector's file types (the list of files follows)
// and the disk selector's new-image type (the image made of that type).
TEST(DialogsOnX, DropDownListsOpenAndChooseByClick)
{
    program_on_x_t p;
    const fs::path media = p.dir / "media";
    fs::create_directories(media);
    write_file(media / "one.d64", std::vector<uint8_t>(174848, 0));
    write_file(media / "two.txt", std::vector<uint8_t>(16, 0));
    if (!start_with(p, {"InitialDiskDir=\"" + media.string() + "\""})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};

    // Sound settings: Sample Frequency.
    ASSERT_TRUE(u.choose("Settings", {"Sound settings..."}));
    ASSERT_NE(u.open_dialog(SOUND).dialog(SOUND), nullptr) << "the sound settings open";
    choose_from_list(u, SOUND, SOUND_FREQUENCY, "44100 Hz", "sound");
    const ui_item_t *ok = u.report().control(SOUND, DIALOG_ID_OK);
    ASSERT_NE(ok, nullptr);
    u.click(*ok);
    ASSERT_TRUE(u.gone(SOUND)) << "OK closes the sound settings";
    save_settings(u);
    EXPECT_NE(ini_text(p).find("SoundSampleRate=44100"), std::string::npos) << ini_text(p);

    // The disk selector: a new image of the type chosen.
    ASSERT_TRUE(u.choose("File", {"Attach disk image", "Drive 8"}));
    ui_report_t r = u.wait([](const ui_report_t &x) {
        const ui_item_t *d = x.front_dialog();
        return d != nullptr && x.control(d->number(0), NEW_TYPE) != nullptr;
    });
    ASSERT_NE(r.front_dialog(), nullptr) << "the disk selector opens";
    const int disk = r.front_dialog()->number(0);
    std::vector<std::string> files = entries_of(r, disk, FILE_LIST);
    EXPECT_NE(std::find(files.begin(), files.end(), "one.d64"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), "two.txt"), files.end());
    choose_from_list(u, disk, FILE_FILTER, "All files (*.*)", "files of type");
    r = u.wait([&](const ui_report_t &x) { return x.entry(disk, FILE_LIST, "two.txt") != nullptr; });
    files = entries_of(r, disk, FILE_LIST);
    EXPECT_NE(std::find(files.begin(), files.end(), "two.txt"), files.end()) << "the list follows the type";
    EXPECT_NE(std::find(files.begin(), files.end(), "one.d64"), files.end());
    choose_from_list(u, disk, NEW_TYPE, "d81", "new image type");
    u.click(*u.report().control(disk, FILE_NAME));
    u.type("blank");
    u.click(*u.report().control(disk, CREATE_IMAGE));
    EXPECT_TRUE(poll_until([&] { return fs::exists(media / "blank.d81"); }, 5000, 100))
        << "the image is made of the type chosen";
    u.key(XK_Escape);
    EXPECT_TRUE(u.gone(disk)) << "Esc closes the selector";

}

// Dialogs opened from dialogs are used and closed by clicks and keys, each going back to
// the one it was opened from; and every property sheet shows a tab's page on one click.
TEST(DialogsOnX, DialogsOpenedFromDialogsWorkAndTabsShowTheirPageOnOneClick)
{
    program_on_x_t p;
    const fs::path media = p.dir / "media";
    fs::create_directories(media);
    if (!start_with(p, {"InitialDefaultDir=\"" + media.string() + "\""})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};

    // Joystick settings → Config Keyset A → a direction's key capture.
    ASSERT_TRUE(u.choose("Settings", {"Joystick settings..."}));
    ASSERT_NE(u.open_dialog(JOYSTICK).dialog(JOYSTICK), nullptr);
    u.click(*u.report().control(JOYSTICK, KEYSET_A_BUTTON));
    ui_report_t r = u.open_dialog(KEYSET_A);
    ASSERT_NE(r.dialog(KEYSET_A), nullptr) << "the key set opens over the joystick settings";
    EXPECT_EQ(r.dialog(JOYSTICK)->number(1), 0) << "the joystick settings wait behind it";
    u.click(*r.control(KEYSET_A, NORTH_WEST));
    ASSERT_NE(u.open_dialog(KEY_CAPTURE).dialog(KEY_CAPTURE), nullptr) << "a direction's button asks for its key";
    u.key(XK_q);
    r = u.wait([](const ui_report_t &x) { return x.dialog(KEY_CAPTURE) == nullptr; });
    ASSERT_EQ(r.dialog(KEY_CAPTURE), nullptr) << "the key ends the capture";
    ASSERT_NE(r.control(KEYSET_A, NORTH_WEST_KEY), nullptr);
    EXPECT_EQ(r.control(KEYSET_A, NORTH_WEST_KEY)->text, "Q");
    u.click(*r.control(KEYSET_A, DIALOG_ID_OK));
    r = u.wait([](const ui_report_t &x) { return x.dialog(KEYSET_A) == nullptr; });
    ASSERT_EQ(r.dialog(KEYSET_A), nullptr) << "OK closes the key set";
    ASSERT_NE(r.dialog(JOYSTICK), nullptr);
    EXPECT_EQ(r.dialog(JOYSTICK)->number(1), 1) << "the joystick settings are in front again";
    // Config Keyset B, closed by its title bar's close box.
    u.click(*r.control(JOYSTICK, KEYSET_A_BUTTON + 1));
    r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr && x.front_dialog()->number(0) != JOYSTICK; });
    ASSERT_NE(r.front_dialog(), nullptr) << "Config Keyset B opens";
    const ui_item_t *keyset_b = r.front_dialog();
    ui_item_t close_box = *keyset_b;
    close_box.x = keyset_b->x + keyset_b->width - 22;
    close_box.y = keyset_b->y;
    close_box.width = close_box.height = 20;
    u.click(close_box);
    r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr && x.front_dialog()->number(0) == JOYSTICK; });
    ASSERT_NE(r.front_dialog(), nullptr);
    EXPECT_EQ(r.front_dialog()->number(0), JOYSTICK) << "the close box ends the key set";
    u.click(*r.control(JOYSTICK, DIALOG_ID_OK));
    ASSERT_TRUE(u.gone(JOYSTICK));
    save_settings(u);
    EXPECT_NE(ini_text(p).find("KeySet1NorthWest=16"), std::string::npos) << "Q's key number\n" << ini_text(p);

    // Keyboard settings → Dump keyset: the file selector, a name typed and Enter.
    ASSERT_TRUE(u.choose("Settings", {"Keyboard settings..."}));
    ASSERT_NE(u.open_dialog(KEYBOARD).dialog(KEYBOARD), nullptr);
    u.click(*u.report().control_labelled(u.report().dialog(KEYBOARD)->number(2), "Dump keyset"));
    r = u.wait([](const ui_report_t &x) {
        const ui_item_t *d = x.front_dialog();
        return d != nullptr && x.control(d->number(0), FILE_NAME) != nullptr;
    });
    ASSERT_NE(r.front_dialog(), nullptr);
    const int dump = r.front_dialog()->number(0);
    u.click(*r.control(dump, FILE_NAME));
    u.type("keys");
    u.key(XK_Return);
    EXPECT_TRUE(poll_until([&] { return fs::exists(media / "keys.kkm"); }, 5000, 100)) << "Enter saves the key set";
    r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr && x.front_dialog()->number(0) == KEYBOARD; });
    ASSERT_NE(r.front_dialog(), nullptr);
    EXPECT_EQ(r.front_dialog()->number(0), KEYBOARD) << "back at the keyboard settings";
    u.key(XK_Escape);
    ASSERT_TRUE(u.gone(KEYBOARD));

    // ROM settings: the ROM set page's New (a name asked for) and a Browse… cancelled.
    ASSERT_TRUE(u.choose("Settings", {"ROM settings..."}));
    r = u.open_dialog(ROMS);
    ASSERT_NE(r.dialog(ROMS), nullptr);
    for (int t = 0; t < 4 && r.dialog(ROMS)->number(2) != ROMSET_PAGE; t++) {
        if (const ui_item_t *tab = r.tab(ROMS, t)) {
            u.click(*tab);
        }
        r = u.wait([](const ui_report_t &x) { return x.dialog(ROMS) != nullptr && x.control(ROMSET_PAGE, ROMSET_NEW) != nullptr; }, 1500);
    }
    ASSERT_NE(r.control(ROMSET_PAGE, ROMSET_NEW), nullptr) << "the ROM set page";
    // New belongs to the ROM set archive, chosen first.
    u.click(*r.control_labelled(ROMSET_PAGE, "Romset archive"));
    r = u.wait([](const ui_report_t &x) { return x.control(ROMSET_PAGE, ROMSET_NEW)->number(3) == 1; });
    u.click(*r.control(ROMSET_PAGE, ROMSET_NEW));
    r = u.open_dialog(ROMSET_NEW_DIALOG);
    ASSERT_NE(r.dialog(ROMSET_NEW_DIALOG), nullptr) << "New asks for a name";
    u.click(*r.control(ROMSET_NEW_DIALOG, ROMSET_NEW_NAME));
    u.type("mine");
    u.click(*u.report().control(ROMSET_NEW_DIALOG, DIALOG_ID_OK));
    r = u.wait([](const ui_report_t &x) { return x.dialog(ROMSET_NEW_DIALOG) == nullptr && x.find("entry", [](const ui_item_t &i) { return i.text == "mine"; }) != nullptr; });
    EXPECT_NE(r.find("entry", [](const ui_item_t &i) { return i.text == "mine"; }), nullptr) << "the new ROM set is listed";
    const ui_item_t *browse = r.find("control", [](const ui_item_t &i) {
        return i.number(0) == ROMSET_PAGE && i.text == "Browse" && i.number(3) == 1;
    });
    if (browse != nullptr) {
        u.click(*browse);
        r = u.wait([](const ui_report_t &x) {
            const ui_item_t *d = x.front_dialog();
            return d != nullptr && x.control(d->number(0), FILE_NAME) != nullptr;
        });
        ASSERT_NE(r.front_dialog(), nullptr) << "Browse... opens the file selector";
        u.key(XK_Escape);
        r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr && x.front_dialog()->number(0) == ROMS; });
        EXPECT_EQ(r.front_dialog()->number(0), ROMS) << "Esc goes back to the ROM settings";
    } else {
        ADD_FAILURE() << "the ROM set page's Browse";
    }
    u.key(XK_Escape);
    ASSERT_TRUE(u.gone(ROMS));

    // Every sheet: one click on a tab shows its page.
    for (const char *item : {"Video settings...", "Peripheral settings...", "Drive settings...", "Keyboard settings...",
                             "SID settings...", "ROM settings..."}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(u.choose("Settings", {item}));
        r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; });
        ASSERT_NE(r.front_dialog(), nullptr);
        const int sheet = r.front_dialog()->number(0);
        // (the shown mark is the sheet's own page, which the controls drawn are of)
        for (int t = static_cast<int>(r.all("tab").size()) - 1; t >= 0; t--) {
            u.click(*u.report().tab(sheet, t));
            r = u.wait([&](const ui_report_t &x) { return x.tab(sheet, t) != nullptr && x.tab(sheet, t)->number(2) == 1; }, 3000);
            ASSERT_NE(r.tab(sheet, t), nullptr);
            if (r.tab(sheet, t)->number(2) != 1) {
                u.save_screen("tab_" + std::to_string(sheet) + "_" + std::to_string(t));
            }
            EXPECT_EQ(r.tab(sheet, t)->number(2), 1) << "tab " << t << " shows its page after one click";
            const int page = r.dialog(sheet)->number(2);
            EXPECT_NE(r.find("control", [&](const ui_item_t &i) { return i.number(0) == page; }), nullptr)
                << "the page's controls are drawn";
        }
        u.key(XK_Escape);
        ASSERT_TRUE(u.gone(sheet));
    }
    EXPECT_EQ(waitpid(p.pid, nullptr, WNOHANG), 0) << "the program goes on";
}

#endif

} // namespace

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

bool inside(const ui_item_t &i, const ui_window_info_t &w)
{
    return i.x >= 0 && i.y >= 0 && i.x + i.width <= w.width && i.y + i.height <= w.height;
}

std::string place_of(const ui_item_t &i, const ui_window_info_t &w)
{
    return i.kind + " \"" + i.text + "\" at " + std::to_string(i.x) + "," + std::to_string(i.y) + " size " +
           std::to_string(i.width) + "x" + std::to_string(i.height) + " in a window of " + std::to_string(w.width) +
           "x" + std::to_string(w.height);
}

// Every item of every menu and submenu, opened by a click on its title and by pointing at
// each submenu, lies inside the window.
void check_menus(const ui_user_t &u, const std::string &stage)
{
    for (const char *title : {"File", "Snapshot", "Options", "Settings", "Language", "Help"}) {
        SCOPED_TRACE(stage + ": " + title);
        ui_report_t r;
        for (int attempt = 0; attempt < 3 && r.all("menuitem").empty(); attempt++) {
            r = u.wait([&](const ui_report_t &x) { return x.menu_title(title) != nullptr; });
            const ui_item_t *t = r.menu_title(title);
            ASSERT_NE(t, nullptr);
            u.click(*t);
            r = u.wait([](const ui_report_t &x) { return !x.all("menuitem").empty(); }, 1500);
        }
        std::vector<std::string> submenus;
        for (const ui_item_t *i : r.all("menuitem")) {
            if (i->number(0) == 1 && i->number(3) == 1) {
                submenus.push_back(i->text);
            }
        }
        ASSERT_FALSE(r.all("menuitem").empty()) << "the menu opens";
        auto check = [&](const ui_report_t &x) {
            for (const char *kind : {"menu", "menuitem"}) {
                for (const ui_item_t *i : x.all(kind)) {
                    EXPECT_TRUE(inside(*i, x.windows[0])) << place_of(*i, x.windows[0]);
                }
            }
        };
        // (the window grows for the menu with the frame after it opens)
        r = u.wait([](const ui_report_t &x) {
            for (const ui_item_t *i : x.all("menu")) {
                if (!inside(*i, x.windows[0])) {
                    return false;
                }
            }
            return true;
        }, 2000);
        check(r);
        for (const std::string &sub : submenus) {
            // The menu opened anew for each (pointing from one submenu's item at the next
            // is how a hand moves toward the open submenu: it stays).
            if (sub != submenus.front()) {
                const ui_item_t *t = u.report().menu_title(title);
                ASSERT_NE(t, nullptr);
                u.click(*t);
                u.wait([](const ui_report_t &x) { return x.all("menu").empty(); }, 2000);
                for (int attempt = 0; attempt < 3 && u.report().menu_item(sub) == nullptr; attempt++) {
                    u.click(*u.report().menu_title(title));
                    u.wait([&](const ui_report_t &x) { return x.menu_item(sub) != nullptr; }, 1500);
                }
            }
            const ui_item_t *item = u.report().menu_item(sub);
            ASSERT_NE(item, nullptr) << sub;
            // Pointed at (the hand resting there moves a pixel now and then).
            for (int nudge = 0; nudge < 3; nudge++) {
                u.move_to(item->centre_x() - nudge, item->centre_y());
                r = u.wait([&](const ui_report_t &x) {
                    const ui_item_t *m = x.find("menu", [&](const ui_item_t &i) { return i.number(0) == 2 && i.text == sub; });
                    return m != nullptr && inside(*m, x.windows[0]);
                }, 1500);
                if (r.find("menu", [&](const ui_item_t &i) { return i.number(0) == 2 && i.text == sub; }) != nullptr) {
                    break;
                }
            }
            const ui_item_t *menu = r.find("menu", [&](const ui_item_t &i) { return i.number(0) == 2 && i.text == sub; });
            ASSERT_NE(menu, nullptr) << "the submenu " << sub << " opens when pointed at";
            const ui_item_t *parent = r.find("menu", [](const ui_item_t &i) { return i.number(0) == 1; });
            ASSERT_NE(parent, nullptr);
            EXPECT_GE(menu->x, parent->x + parent->width - 8) << sub << " opens beside its parent";
            check(r);
        }
        // Closed again by a click on its title.
        u.click(*u.report().menu_title(title));
        u.wait([](const ui_report_t &x) { return x.all("menu").empty(); }, 2000);
    }
}

// Every dialog of the menus opens wholly inside the window, centred below the menu bar.
void check_dialogs(const ui_user_t &u, const std::string &stage)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> items = {
        {"File", {"Autostart disk image..."}},       {"File", {"Attach disk image", "Drive 8"}},
        {"Snapshot", {"Load snapshot image..."}},    {"Snapshot", {"Save snapshot image..."}},
        {"Snapshot", {"Record Sound..."}},           {"Snapshot", {"Netplay (experimental)..."}},
        {"Options", {"Maximum Speed", "Custom"}},   {"Settings", {"Video settings..."}},
        {"Settings", {"Peripheral settings..."}},    {"Settings", {"Drive settings..."}},
        {"Settings", {"VIC-II settings..."}},        {"Settings", {"Joystick settings..."}},
        {"Settings", {"Keyboard settings..."}},      {"Settings", {"Sound settings..."}},
        {"Settings", {"SID settings..."}},           {"Settings", {"ROM settings..."}},
        {"Settings", {"RAM settings..."}},           {"Settings", {"C64DTV settings..."}},
        {"Help", {"About..."}},                      {"Help", {"Command line options"}},
        {"Help", {"Contributors"}},                  {"Help", {"License"}},
        {"Help", {"No warranty"}},                   {"Settings", {"Save current settings"}},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(stage + ": " + item.second.back());
        ASSERT_TRUE(u.choose(item.first, item.second));
        ui_report_t r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; });
        const ui_item_t *d = r.front_dialog();
        if (d == nullptr) {
            u.save_screen("dialog_" + item.second.back());
        }
        ASSERT_NE(d, nullptr) << "the dialog opens";
        const ui_window_info_t &w = r.windows[static_cast<size_t>(d->window)];
        EXPECT_TRUE(inside(*d, w)) << place_of(*d, w);
        EXPECT_LE(std::abs(d->x - (w.width - d->x - d->width)), 2) << "centred: " << place_of(*d, w);
        const ui_item_t *bar = r.menu_title("File");
        const int top = bar != nullptr ? bar->y + bar->height : 0;
        EXPECT_LE(std::abs((d->y - top) - (w.height - d->y - d->height)), 3) << "centred: " << place_of(*d, w);
        // On the display too.
        EXPECT_GE(w.x + d->x, 0);
        EXPECT_GE(w.y + d->y, 0);
        EXPECT_LE(w.x + d->x + d->width, 1024) << place_of(*d, w) << " with the window at " << w.x;
        EXPECT_LE(w.y + d->y + d->height, 768) << place_of(*d, w) << " with the window at " << w.y;
        const int id = d->number(0);
        u.key(XK_Escape);
        ASSERT_TRUE(u.gone(id)) << "Esc closes the dialog";
    }
}

// A dialog belongs to the window that opened it: the monitor's log file selector (Ctrl+L in
// its console) opens over the monitor's window, not behind it over the emulation's.
TEST(DialogsOnX, TheMonitorsFileSelectorOpensInItsWindow)
{
    program_on_x_t p;
    if (!start_with(p, {}, {"+sound"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    ui_report_t r = u.report();
    ASSERT_FALSE(r.windows.empty());
    u.move_to(r.windows[0].x + r.windows[0].width / 2, r.windows[0].y + r.windows[0].height / 2);
    u.key(XK_m, XK_Alt_L);
    r = u.wait([](const ui_report_t &x) { return x.windows.size() >= 2; });
    ASSERT_GE(r.windows.size(), 2u) << "Alt+M opens the monitor";
    const ui_window_info_t frame = r.windows[1];
    EXPECT_TRUE(frame.frame);
    for (int attempt = 0; attempt < 3; attempt++) {
        u.move_to(frame.x + frame.width / 4, frame.y + frame.height * 2 / 3);
        if (attempt > 0) {
            ui_item_t spot;
            spot.screen_x = frame.x + frame.width / 4;
            spot.screen_y = frame.y + frame.height * 2 / 3;
            u.click(spot);
        }
        u.key(XK_l, XK_Control_L);
        r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; }, 2000);
        if (r.front_dialog() != nullptr) {
            break;
        }
    }
    const ui_item_t *d = r.front_dialog();
    ASSERT_NE(d, nullptr) << "Ctrl+L opens the log file selector";
    EXPECT_EQ(d->window, 1) << "over the monitor's window";
    EXPECT_TRUE(inside(*d, r.windows[1])) << place_of(*d, r.windows[1]);
    const int id = d->number(0);
    u.key(XK_Escape);
    EXPECT_TRUE(u.gone(id)) << "Esc closes it";
}

// At single and double size and after fullscreen and back, every menu item and every
// dialog lies inside the window (which grows while one needs it and goes back after).
TEST(DialogsOnX, DialogsAndMenusLieInsideTheWindowAtEverySize)
{
    program_on_x_t p;
    // (without sound: the sound system's own boxes would come between)
    if (!start_with(p, {}, {"+sound"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    const ui_window_info_t first = u.report().windows.at(0);
    check_menus(u, "single size");
    check_dialogs(u, "single size");
    ui_report_t r = u.wait([&](const ui_report_t &x) {
        return x.windows[0].width == first.width && x.windows[0].height == first.height;
    }, 2000);
    EXPECT_EQ(r.windows[0].width, first.width) << "the window goes back to its size";
    EXPECT_EQ(r.windows[0].height, first.height);
    EXPECT_EQ(r.windows[0].x, first.x) << "and to its place";
    EXPECT_EQ(r.windows[0].y, first.y);

    ASSERT_TRUE(u.choose("Options", {"Double size"}));
    r = u.wait([&](const ui_report_t &x) { return x.windows[0].width >= 2 * first.width; });
    ASSERT_GE(r.windows[0].width, 2 * first.width) << "double size";
    const ui_window_info_t doubled = r.windows[0];
    check_menus(u, "double size");
    check_dialogs(u, "double size");

    u.key(XK_d, XK_Alt_L);
    r = u.wait([](const ui_report_t &x) { return x.windows[0].width == 1024 && x.windows[0].x == 0; });
    ASSERT_EQ(r.windows[0].width, 1024) << "fullscreen";
    u.key(XK_d, XK_Alt_L);
    r = u.wait([&](const ui_report_t &x) { return x.windows[0].width == doubled.width; });
    EXPECT_EQ(r.windows[0].width, doubled.width) << "back from fullscreen";
    EXPECT_EQ(r.windows[0].height, doubled.height);
    EXPECT_EQ(r.windows[0].x, doubled.x) << "back where it was";
    EXPECT_EQ(r.windows[0].y, doubled.y);
    check_menus(u, "after fullscreen");
    check_dialogs(u, "after fullscreen");
}

#endif

} // namespace
