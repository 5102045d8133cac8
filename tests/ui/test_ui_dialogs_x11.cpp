// The real program's dialogs on an X display (Xvfb), used through its report of what it shows
// (SORREL_UI_REPORT) with clicks and keys as a person uses them: every settings dialog opened
// once through its menu, each page of a property sheet shown through its tab, a screenshot of
// each kept in the tests' output folder (dialog_*.png) for a person to look at, and closed with
// Cancel; drop-down lists; dialogs opened from dialogs; every sheet's tabs. Skips (with the
// reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "system/dialog.h"
#include "support/process.h"
#include "x11_program.h"

namespace fs = std::filesystem;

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

// A dialog of the menus: the menu bar's title, then the item (or a submenu and its item);
// whether it is a property sheet (its pages behind tabs, one or more).
struct menu_dialog_t {
    const char *name;  // the case's and the screenshot's name
    const char *title;
    std::vector<std::string> path;
    bool sheet;
};

const menu_dialog_t every_dialog[] = {
    {"video", "Settings", {"Video settings..."}, true},
    {"peripherals", "Settings", {"Peripheral settings..."}, true},
    {"drives", "Settings", {"Drive settings..."}, true},
    {"vicii", "Settings", {"VIC-II settings..."}, false},
    {"joystick", "Settings", {"Joystick settings..."}, false},
    {"keyboard", "Settings", {"Keyboard settings..."}, true},
    {"sound", "Settings", {"Sound settings..."}, false},
    {"sid", "Settings", {"SID settings..."}, true},
    {"roms", "Settings", {"ROM settings..."}, true},
    {"ram", "Settings", {"RAM settings..."}, false},
    {"c64dtv", "Settings", {"C64DTV settings..."}, false},
    {"record_sound", "Snapshot", {"Record Sound..."}, false},
    {"netplay", "Snapshot", {"Netplay (experimental)..."}, false},
    {"custom_speed", "Options", {"Maximum Speed", "Custom"}, false},
    {"about", "Help", {"About..."}, false},
    {"options_help", "Help", {"Command line options"}, false},
    {"contributors", "Help", {"Contributors"}, false},
};

// (named so in gtest's messages)
void PrintTo(const menu_dialog_t &m, std::ostream *os)
{
    *os << m.name;
}

class EveryDialogOnX : public ::testing::TestWithParam<menu_dialog_t> {};

// The dialog opens through its menu in front with its controls; a property sheet shows each
// page through its tab; Cancel (else the close box of its title bar) closes it.
TEST_P(EveryDialogOnX, OpensAndShowsItsControls)
{
    const menu_dialog_t &m = GetParam();
    program_on_x_t p;
    if (!start_for_user(p, {})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    ASSERT_TRUE(u.choose(m.title, m.path)) << "the menu item";
    ui_report_t r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; });
    if (r.front_dialog() == nullptr) {
        u.save_screen(std::string("dialog_") + m.name);
    }
    ASSERT_NE(r.front_dialog(), nullptr) << "the dialog appears";
    const int id = r.front_dialog()->number(0);
    // Its controls, or its page's; drawn whole before the picture is kept.
    auto controls_of = [](const ui_report_t &x, int dialog) {
        int n = 0;
        for (const ui_item_t *c : x.all("control")) {
            n += c->number(0) == dialog ? 1 : 0;
        }
        return n;
    };
    auto shows_controls = [&](const ui_report_t &x) {
        const ui_item_t *d = x.dialog(id);
        return d != nullptr && controls_of(x, d->number(2) != 0 ? d->number(2) : id) > 0;
    };
    r = u.wait(shows_controls);
    EXPECT_TRUE(shows_controls(r)) << "the dialog shows its controls";
    u.save_item(*r.dialog(id), std::string("dialog_") + m.name);

    int tabs = 0;
    for (const ui_item_t *t : r.all("tab")) {
        tabs += t->number(0) == id ? 1 : 0;
    }
    EXPECT_EQ(tabs > 0, m.sheet) << tabs << " tabs";
    for (int t = 1; t < tabs; t++) {
        SCOPED_TRACE("tab " + std::to_string(t));
        const ui_item_t *tab = u.report().tab(id, t);
        ASSERT_NE(tab, nullptr);
        u.click(*tab);
        r = u.wait([&](const ui_report_t &x) {
            const ui_item_t *shown = x.tab(id, t);
            return shown != nullptr && shown->number(2) == 1 && shows_controls(x);
        });
        ASSERT_NE(r.tab(id, t), nullptr);
        EXPECT_EQ(r.tab(id, t)->number(2), 1) << "the tab shows its page";
        EXPECT_TRUE(shows_controls(r)) << "the page shows its controls";
        u.save_item(*r.dialog(id), std::string("dialog_") + m.name + "_page" + std::to_string(t));
    }

    r = u.report();
    const ui_item_t *cancel = r.control(id, DIALOG_ID_CANCEL);
    if (cancel != nullptr) {
        u.click(*cancel);
    } else {
        ASSERT_NE(r.dialog(id), nullptr);
        ui_item_t close_box = *r.dialog(id);
        close_box.x += close_box.width - 22;
        close_box.width = close_box.height = 20;
        u.click(close_box);
    }
    EXPECT_TRUE(u.gone(id)) << (cancel != nullptr ? "Cancel" : "the close box") << " closes the dialog";
}

INSTANTIATE_TEST_SUITE_P(DialogsOnX, EveryDialogOnX, ::testing::ValuesIn(every_dialog),
                         [](const ::testing::TestParamInfo<menu_dialog_t> &c) { return std::string(c.param.name); });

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
    if (!start_for_user(p, {"InitialDiskDir=\"" + media.string() + "\""})) {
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
    if (!start_for_user(p, {"InitialDefaultDir=\"" + media.string() + "\""})) {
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
