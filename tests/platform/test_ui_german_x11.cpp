// The real program in German ("-lang de") on an X display (Xvfb): the menu bar's six titles
// lie whole inside the window at its first size, and the Sound and Drive settings dialogs and
// the disk image selector open through the menu and their key and are kept as screenshots
// (german_*.png in the tests' output folder) for a person to look at. Skips (with the reason)
// when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

// Sorrel's own boot ROMs.
std::vector<std::string> own_roms(void)
{
    const std::string bin = SORREL_BIN_DIR;
    return {"-kernal", bin + "/C64DTV/sorrel-kernal.bin", "-basic", bin + "/C64DTV/sorrel-basic.bin", "-chargen",
            bin + "/C64DTV/sorrel-chargen.bin"};
}

TEST(GermanOnX, MenuBarFitsAndDialogsSpeakGerman)
{
    program_on_x_t p;
    if (!p.start({"+confirmexit", "-lang", "de"}, own_roms())) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    EXPECT_NE(p.title.find("Geschwindigkeit"), std::string::npos) << p.title;

    // The menu bar at the window's first size: six titles, the last one ("Hilfe") whole.
    screenshot_t first;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &first));
    save_png(first, "german_window.png");
    const std::vector<std::pair<int, int>> titles = text_runs(first, 3, 18, 0, first.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "Datei, Snapshot, Optionen, Extras, Sprache, Hilfe";
    EXPECT_LT(titles.back().second, first.width - 4) << "Hilfe ends inside the window";

    // Room for the dialogs, on the screen whole so that the window can be read.
    auto move_resize = reinterpret_cast<int (*)(Display *, Window, int, int, unsigned int, unsigned int)>(
        dlsym(p.x.handle, "XMoveResizeWindow"));
    ASSERT_NE(move_resize, nullptr);
    move_resize(p.d, p.w, 0, 0, 900, 700);
    p.x.Sync(p.d, False);
    screenshot_t base;
    ASSERT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &base) && base.width == 900 && base.height == 700; }, 5000, 50));
    usleep(500000);
    ASSERT_TRUE(grab(p.x, p.d, p.w, &base));
    const std::vector<std::pair<int, int>> wide_titles = text_runs(base, 3, 18, 0, base.width, 6);
    ASSERT_EQ(wide_titles.size(), 6u);
    pointer_t ptr{p.x, p.d, p.w};

    // Waits for a dialog, keeps its picture and closes it with its close box.
    auto keep_dialog = [&](const std::string &name) {
        screenshot_t shown;
        dialog_box_t box;
        const bool appeared = poll_until([&] {
            usleep(300000);
            return grab(p.x, p.d, p.w, &shown) && (box = find_dialog(shown)).left >= 0;
        }, 5000, 100);
        if (!appeared) {
            save_png(shown, "german_" + name + "_missing.png");
        }
        ASSERT_TRUE(appeared) << name << " does not appear\n" << log_tail(p.log);
        // Its bottom: where its left margin's colour ends (a tab bar's line crosses it).
        const int mx = box.left + 3;
        const rgb_t margin = shown.at(mx, box.top + 30);
        int bottom = box.top + 30;
        auto margin_at = [&](int y) { return y < shown.height && shown.at(mx, y) == margin; };
        while (margin_at(bottom + 1) || margin_at(bottom + 2) || margin_at(bottom + 3)) {
            bottom++;
        }
        save_png(crop(shown, box.left, box.top, box.right - box.left + 1, bottom - box.top + 1), "german_" + name + ".png");
        ptr.click(box.right - 10, box.top + 9);
        EXPECT_TRUE(poll_until([&] {
            screenshot_t after;
            return grab(p.x, p.d, p.w, &after) && find_dialog(after).left < 0;
        }, 3000, 100)) << name << " does not close";
        ptr.move(base.width - 20, base.height / 2);
        usleep(300000);
    };
    // A row of the Extras menu (the fourth title).
    auto extras_row = [&](int row) {
        const int tx = (wide_titles[3].first + wide_titles[3].second) / 2;
        std::vector<std::pair<int, int>> rows;
        screenshot_t open;
        for (int attempt = 0; attempt < 4 && static_cast<int>(rows.size()) <= row; attempt++) {
            ptr.click(tx, 10);
            ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
            rows = text_rows(open, wide_titles[3].first, wide_titles[3].first + 120, 22, open.height - 40);
        }
        ASSERT_GT(static_cast<int>(rows.size()), row) << "the Extras menu opens";
        save_png(open, "german_extras_menu.png");
        ptr.click(wide_titles[3].first + 40, (rows[static_cast<size_t>(row)].first + rows[static_cast<size_t>(row)].second) / 2);
    };

    ptr.click(base.width / 2, base.height / 2);  // the picture takes the keys
    ptr.alt_key(XK_8);                          // Diskimage einlegen, Laufwerk 8
    keep_dialog("file_selector");
    extras_row(6);  // Sound Einstellungen...
    keep_dialog("sound");
    extras_row(2);  // Floppy Einstellungen...
    keep_dialog("drive");
}

#endif

} // namespace
