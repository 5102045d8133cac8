// Where the real program shows its menus on an X display (Xvfb), as its report of what it
// shows (SORREL_UI_REPORT) tells while they are opened by clicks and by pointing: at single and
// double size and after fullscreen and back, every item of every menu and submenu lies inside
// the window, a submenu beside its parent, and the window goes back to its size and place
// after; and a dialog of the monitor opens over the monitor's window. (The dialogs' places:
// test_ui_dialog_places_x11.) Skips (with the reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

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

class PlacesOnX : public ::testing::TestWithParam<size_t> {};

// At each size every menu item lies inside the window, which grows while a menu needs it
// and goes back to its size and place after.
TEST_P(PlacesOnX, MenusLieInsideTheWindow)
{
    check_at_window_size(GetParam(), check_menus);
}

INSTANTIATE_TEST_SUITE_P(DialogsOnX, PlacesOnX, ::testing::Range<size_t>(0, std::size(window_sizes)), window_size_name);

#endif

} // namespace
