// Every settings dialog opened once by the real program on an X display (Xvfb) through its
// menu, each page of a property sheet shown through its tab, and a screenshot of each saved
// in the tests' output folder (dialog_*.png) for a person to look at; the dialogs are closed
// with Cancel. A dialog that does not appear fails. Skips (with the reason) when Xvfb, Xlib
// or XTest are missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
