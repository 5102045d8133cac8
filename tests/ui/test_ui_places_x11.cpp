// Where the real program shows its menus and dialogs on an X display (Xvfb), as its report of
// what it shows (SORREL_UI_REPORT) tells while they are opened by clicks and keys: at single
// and double size and after fullscreen and back, every menu and submenu item and every dialog
// of the menus lies inside the window (a dialog centred below the menu bar and on the display
// too), and the window goes back to its size and place after; a dialog of the monitor opens
// over the monitor's window. Skips (with the reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "x11_program.h"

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
    if (!start_for_user(p, {}, {"+sound"})) {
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

// The sizes the window is looked at in, and what is opened in it.
enum class window_size_t { single, doubled, after_fullscreen };
enum class part_t { menus, dialogs };
struct place_case_t {
    const char *name;
    window_size_t size;
    part_t part;
};

const place_case_t place_cases[] = {
    {"MenusAtSingleSize", window_size_t::single, part_t::menus},
    {"DialogsAtSingleSize", window_size_t::single, part_t::dialogs},
    {"MenusAtDoubleSize", window_size_t::doubled, part_t::menus},
    {"DialogsAtDoubleSize", window_size_t::doubled, part_t::dialogs},
    {"MenusAfterFullscreen", window_size_t::after_fullscreen, part_t::menus},
    {"DialogsAfterFullscreen", window_size_t::after_fullscreen, part_t::dialogs},
};

// (named so in gtest's messages)
void PrintTo(const place_case_t &c, std::ostream *os)
{
    *os << c.name;
}

class PlacesOnX : public ::testing::TestWithParam<place_case_t> {};

// At single and double size and after fullscreen and back (from double size), every menu
// item, or every dialog, lies inside the window, which grows while one needs it and goes back
// to its size and place after.
TEST_P(PlacesOnX, DialogsAndMenusLieInsideTheWindow)
{
    const place_case_t &c = GetParam();
    program_on_x_t p;
    // (without sound: the sound system's own boxes would come between)
    if (!start_for_user(p, {}, {"+sound"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    ui_report_t r = u.wait([](const ui_report_t &x) { return !x.windows.empty() && x.menu_title("File") != nullptr; });
    ASSERT_FALSE(r.windows.empty());
    const ui_window_info_t first = r.windows[0];
    ui_window_info_t before = first;
    if (c.size != window_size_t::single) {
        ASSERT_TRUE(u.choose("Options", {"Double size"}));
        r = u.wait([&](const ui_report_t &x) { return x.windows[0].width >= 2 * first.width; });
        ASSERT_GE(r.windows[0].width, 2 * first.width) << "double size";
        before = r.windows[0];
    }
    if (c.size == window_size_t::after_fullscreen) {
        u.key(XK_d, XK_Alt_L);
        r = u.wait([](const ui_report_t &x) { return x.windows[0].width == 1024 && x.windows[0].x == 0; });
        ASSERT_EQ(r.windows[0].width, 1024) << "fullscreen";
        u.key(XK_d, XK_Alt_L);
        r = u.wait([&](const ui_report_t &x) {
            return x.windows[0].width == before.width && x.windows[0].height == before.height &&
                   x.windows[0].x == before.x && x.windows[0].y == before.y;
        });
        EXPECT_EQ(r.windows[0].width, before.width) << "back from fullscreen";
        EXPECT_EQ(r.windows[0].height, before.height);
        EXPECT_EQ(r.windows[0].x, before.x) << "back where it was";
        EXPECT_EQ(r.windows[0].y, before.y);
    }
    if (c.part == part_t::menus) {
        check_menus(u, c.name);
    } else {
        check_dialogs(u, c.name);
    }
    r = u.wait([&](const ui_report_t &x) {
        return x.windows[0].width == before.width && x.windows[0].height == before.height && x.windows[0].x == before.x &&
               x.windows[0].y == before.y;
    });
    EXPECT_EQ(r.windows[0].width, before.width) << "the window goes back to its size";
    EXPECT_EQ(r.windows[0].height, before.height);
    EXPECT_EQ(r.windows[0].x, before.x) << "and to its place";
    EXPECT_EQ(r.windows[0].y, before.y);
}

INSTANTIATE_TEST_SUITE_P(DialogsOnX, PlacesOnX, ::testing::ValuesIn(place_cases),
                         [](const ::testing::TestParamInfo<place_case_t> &c) { return std::string(c.param.name); });

#endif

} // namespace
