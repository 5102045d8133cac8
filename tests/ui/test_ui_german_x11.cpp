// The real program in German ("-lang de") on an X display (Xvfb): the menu bar's six German
// titles lie whole inside the window at its first size, and the disk image selector (Alt+8)
// and the Sound and Drive settings dialogs (through the menu) show German titles and
// buttons, are kept as screenshots (german_*.png in the tests' output folder) for a person
// to look at, and close with their close box. Skips (with the reason) when Xvfb, Xlib or
// XTest are missing.
#include <gtest/gtest.h>

#include <algorithm>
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

// The German dialogs: how each is opened, its title, and a text on one of its controls.
struct german_dialog_t {
    const char *name;  // the screenshot's name
    const char *menu;  // the menu bar's title, or none for Alt+8
    const char *item;
    const char *title;
    const char *control;
};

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
    ui_user_t u{p};

    // The menu bar at the window's first size: six German titles, the last one ("Hilfe")
    // whole, as reported and as drawn.
    ui_report_t r = u.wait([](const ui_report_t &x) { return x.all("menutitle").size() == 6; });
    std::vector<std::string> names;
    for (const ui_item_t *t : r.all("menutitle")) {
        names.push_back(t->text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Datei", "Snapshot", "Optionen", "Extras", "Sprache", "Hilfe"}));
    ASSERT_FALSE(r.windows.empty());
    if (!names.empty()) {
        const ui_item_t *last = r.all("menutitle").back();
        EXPECT_LE(last->x + last->width, r.windows[0].width) << "Hilfe ends inside the window";
    }
    screenshot_t first;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &first));
    save_png(first, "german_window.png");
    const std::vector<std::pair<int, int>> titles = text_runs(first, 3, 18, 0, first.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "Datei, Snapshot, Optionen, Extras, Sprache, Hilfe drawn";
    EXPECT_LT(titles.back().second, first.width - 4) << "Hilfe is drawn whole inside the window";

    // The picture takes the keys, then each dialog opens, speaks German, is kept as a
    // picture and closes with the close box of its title bar.
    u.click_at(r.windows[0].x + r.windows[0].width / 2, r.windows[0].y + r.windows[0].height / 2);
    const german_dialog_t dialogs[] = {
        {"file_selector", nullptr, nullptr, "Diskimage einlegen", "Abbrechen"},
        {"sound", "Extras", "Sound Einstellungen...", "Sound Einstellungen", "Abbrechen"},
        {"drive", "Extras", "Floppy Einstellungen...", "Floppy Einstellungen", "Abbrechen"},
    };
    for (const german_dialog_t &g : dialogs) {
        SCOPED_TRACE(g.name);
        if (g.menu == nullptr) {
            u.key(XK_8, XK_Alt_L);  // Diskimage einlegen, Laufwerk 8
        } else {
            ASSERT_TRUE(u.choose(g.menu, {g.item}));
        }
        r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; }, 10000);
        const ui_item_t *d = r.front_dialog();
        if (d == nullptr) {
            u.save_screen("german_" + std::string(g.name));
        }
        ASSERT_NE(d, nullptr) << g.name << " does not appear\n" << log_tail(p.log);
        const int id = d->number(0);
        EXPECT_NE(d->text.find(g.title), std::string::npos) << "the title: " << d->text;
        std::vector<std::string> labels;
        for (const ui_item_t *c : r.all("control")) {
            labels.push_back(c->text);
        }
        EXPECT_NE(std::find(labels.begin(), labels.end(), g.control), labels.end()) << g.control;
        for (const char *english : {"Cancel", "Browse"}) {
            EXPECT_EQ(std::find(labels.begin(), labels.end(), english), labels.end()) << english << " in English";
        }
        u.save_item(*d, "german_" + std::string(g.name));
        ui_item_t close_box = *d;
        close_box.x = d->x + d->width - 22;
        close_box.width = close_box.height = 20;
        u.click(close_box);
        EXPECT_TRUE(u.gone(id, 10000)) << g.name << " does not close";
    }
}

#endif

} // namespace
