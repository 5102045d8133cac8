// Where the real program shows its dialogs on an X display (Xvfb), as its report of what it
// shows (SORREL_UI_REPORT) tells while they are opened through the menus by clicks: at single
// and double size and after fullscreen and back, every dialog of the menus lies inside the
// window, centred below the menu bar and on the display too, and the window goes back to its
// size and place after. Skips (with the reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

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

class PlacesOnX : public ::testing::TestWithParam<size_t> {};

// At each size every dialog of the menus lies inside the window, which grows while one
// needs it and goes back to its size and place after.
TEST_P(PlacesOnX, DialogsLieInsideTheWindow)
{
    check_at_window_size(GetParam(), check_dialogs);
}

INSTANTIATE_TEST_SUITE_P(DialogsOnX, PlacesOnX, ::testing::Range<size_t>(0, std::size(window_sizes)), window_size_name);

#endif

} // namespace
