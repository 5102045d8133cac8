// Every drop-down list of every settings dialog reaches its setting, used as a person uses it
// in the real program on an X display (Xvfb): each list opened by a click on its box, an entry
// chosen by a click on the list, OK, then Settings → "Save current settings", and the saved
// kelp.ini read. All lists of a dialog go to one entry, then all to another: the two saved
// files must differ in a setting for every list changed. Where they differ in fewer, each
// list is changed on its own to tell which one does not reach its setting. The screen is kept
// (dropdowns_*_failed.png) on each failure. Skips (with the reason) when Xvfb, Xlib or XTest
// are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "system/dialog.h"
#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

const int BOX = 0xb0c5;  // a message box, drawn as a dialog

struct settings_dialog_t {
    const char *name;  // the case's and the screenshots' name
    const char *item;  // of the Settings menu
};

const settings_dialog_t settings_dialogs[] = {
    {"video", "Video settings..."},         {"peripherals", "Peripheral settings..."},
    {"drives", "Drive settings..."},        {"vicii", "VIC-II settings..."},
    {"joystick", "Joystick settings..."},   {"keyboard", "Keyboard settings..."},
    {"sound", "Sound settings..."},         {"sid", "SID settings..."},
    {"roms", "ROM settings..."},            {"ram", "RAM settings..."},
    {"c64dtv", "C64DTV settings..."},
};

// (named so in gtest's messages)
void PrintTo(const settings_dialog_t &s, std::ostream *os)
{
    *os << s.name;
}

// The settings of kelp.ini as key → value (the section's name kept in the key).
std::map<std::string, std::string> ini_settings(const program_on_x_t &p)
{
    std::map<std::string, std::string> out;
    std::istringstream in(log_text(p.cfg / "sorrel" / "kelp.ini"));
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            section = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            out[section + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

// The settings whose values differ between two saves (or that only one has), as lines.
std::vector<std::string> changed(const std::map<std::string, std::string> &a,
                                 const std::map<std::string, std::string> &b)
{
    std::set<std::string> keys;
    for (const auto &[k, v] : a) {
        keys.insert(k);
    }
    for (const auto &[k, v] : b) {
        keys.insert(k);
    }
    std::vector<std::string> out;
    for (const std::string &k : keys) {
        const auto ia = a.find(k), ib = b.find(k);
        const std::string va = ia != a.end() ? ia->second : "(none)", vb = ib != b.end() ? ib->second : "(none)";
        if (va != vb) {
            out.push_back(k + ": " + va + " -> " + vb);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines) {
        out += "  " + l + "\n";
    }
    return out;
}

// A drop-down box of the dialog: the page it is on (the tab's index, 0 for a dialog without
// tabs; the page's id, which its controls carry), its id and label.
struct drop_down_t {
    int tab = 0, page = 0, id = 0;
    std::string label;
    int first = -1, second = -1;  // the entries chosen in the first and second pass
    bool both = false;  // chosen in both passes, to entries of two places
    std::string name() const
    {
        return "tab " + std::to_string(tab) + " box " + std::to_string(id) + (label.empty() ? "" : " \"" + label + "\"");
    }
};

bool is_drop_down(const ui_item_t &c)
{
    return c.kind == "control" && c.number(2) == static_cast<int>(DIALOG_COMBO);
}

struct drop_down_user_t {
    program_on_x_t &p;
    ui_user_t u;
    const settings_dialog_t &d;
    int id = 0;    // the dialog's
    int tabs = 0;  // 0 for a dialog without tabs

    void fail_screen(const std::string &what) const { u.save_screen(std::string("dropdowns_") + d.name + "_" + what); }

    // Settings → the dialog, in front with its controls drawn; false (with a failure) when not.
    bool open()
    {
        if (!u.choose("Settings", {d.item})) {
            fail_screen("menu");
            ADD_FAILURE() << "the menu item " << d.item;
            return false;
        }
        ui_report_t r = u.wait([](const ui_report_t &x) { return x.front_dialog() != nullptr; });
        if (r.front_dialog() == nullptr) {
            fail_screen("open");
            ADD_FAILURE() << d.item << " opens no dialog";
            return false;
        }
        id = r.front_dialog()->number(0);
        r = u.wait([&](const ui_report_t &x) { return controls_shown(x); });
        tabs = 0;
        for (const ui_item_t *t : r.all("tab")) {
            tabs += t->number(0) == id ? 1 : 0;
        }
        return true;
    }

    int page_of(const ui_report_t &r) const
    {
        const ui_item_t *dialog = r.dialog(id);
        return dialog == nullptr ? -1 : dialog->number(2) != 0 ? dialog->number(2) : id;
    }
    bool controls_shown(const ui_report_t &r) const
    {
        const int page = page_of(r);
        return page >= 0 && r.find("control", [&](const ui_item_t &c) { return c.number(0) == page; }) != nullptr;
    }

    // The page of the tab shown (with a click on its tab), its report; false when it does not come.
    bool show_tab(int t, ui_report_t *r) const
    {
        if (tabs == 0) {
            *r = u.report();
            return true;
        }
        for (int attempt = 0; attempt < 3; attempt++) {
            const ui_report_t now = u.report();
            const ui_item_t *tab = now.tab(id, t);
            if (tab == nullptr) {
                break;
            }
            if (tab->number(2) != 1) {
                u.click(*tab);
            }
            *r = u.wait([&](const ui_report_t &x) {
                const ui_item_t *shown = x.tab(id, t);
                return shown != nullptr && shown->number(2) == 1 && controls_shown(x);
            }, 3000);
            if (r->tab(id, t) != nullptr && r->tab(id, t)->number(2) == 1 && controls_shown(*r)) {
                return true;
            }
        }
        fail_screen("tab" + std::to_string(t));
        ADD_FAILURE() << "tab " << t << " does not show its page";
        return false;
    }

    // The drop-down boxes of the page shown, in the order drawn.
    std::vector<drop_down_t> boxes_of(const ui_report_t &r, int t) const
    {
        std::vector<drop_down_t> out;
        const int page = page_of(r);
        for (const ui_item_t *c : r.all("control")) {
            if (c->number(0) == page && is_drop_down(*c)) {
                drop_down_t b;
                b.tab = t;
                b.page = page;
                b.id = c->number(1);
                b.label = c->text;
                out.push_back(b);
            }
        }
        return out;
    }

    // Opens the box's list with a click and clicks the entry that `pick` takes from the
    // indexes the list shows (-1: none to take, the list closed again with Esc). The index
    // clicked, or -1; a failure added where the list does not open or close.
    template <typename F>
    int choose(const drop_down_t &b, F &&pick, bool *ok) const
    {
        *ok = false;
        const ui_item_t *box = u.report().control(b.page, b.id);
        if (box == nullptr) {
            ADD_FAILURE() << b.name() << " is gone";
            return -1;
        }
        u.click(*box);
        ui_report_t r = u.wait([&](const ui_report_t &x) {
            return x.popup(b.page, b.id) != nullptr &&
                   x.find("entry", [&](const ui_item_t &e) { return e.number(0) == b.page && e.number(1) == b.id; });
        });
        if (r.popup(b.page, b.id) == nullptr) {
            fail_screen("list" + std::to_string(b.id));
            ADD_FAILURE() << b.name() << ": the list does not open on a click";
            return -1;
        }
        std::vector<const ui_item_t *> entries;
        std::vector<int> indexes;
        // (only entries the list shows whole: a click on one cut by the list's edge misses it)
        const ui_item_t *list = r.popup(b.page, b.id);
        for (const ui_item_t *e : r.all("entry")) {
            if (e->number(0) == b.page && e->number(1) == b.id && e->y >= list->y &&
                e->y + e->height <= list->y + list->height) {
                entries.push_back(e);
                indexes.push_back(e->number(2));
            }
        }
        const int chosen = pick(indexes);
        const ui_item_t *entry = nullptr;
        for (const ui_item_t *e : entries) {
            entry = e->number(2) == chosen ? e : entry;
        }
        if (entry == nullptr) {
            u.key(XK_Escape);
        } else {
            u.click(*entry);
        }
        r = u.wait([&](const ui_report_t &x) { return x.popup(b.page, b.id) == nullptr; });
        if (r.popup(b.page, b.id) != nullptr) {
            fail_screen("list" + std::to_string(b.id) + "_open");
            ADD_FAILURE() << b.name() << ": the list stays open after the choice";
            return -1;
        }
        // A choice that opened a dialog of its own (none is expected): told and closed.
        if (r.front_dialog() != nullptr && r.front_dialog()->number(0) != id) {
            fail_screen("list" + std::to_string(b.id) + "_dialog");
            ADD_FAILURE() << b.name() << ": the choice opened \"" << r.front_dialog()->text << "\"";
            u.key(XK_Escape);
            return -1;
        }
        *ok = true;
        return entry == nullptr ? -1 : chosen;
    }

    // OK closes the dialog; then Settings → Save current settings, its box answered with Enter.
    bool ok_and_save() const
    {
        const ui_item_t *ok = u.report().control(id, DIALOG_ID_OK);
        if (ok == nullptr) {
            ADD_FAILURE() << "the dialog has no OK";
            return false;
        }
        u.click(*ok);
        if (!u.gone(id)) {
            fail_screen("ok");
            ADD_FAILURE() << "OK does not close the dialog";
            return false;
        }
        if (!u.choose("Settings", {"Save current settings"})) {
            ADD_FAILURE() << "Settings → Save current settings";
            return false;
        }
        if (u.open_dialog(BOX).dialog(BOX) == nullptr) {
            fail_screen("saved");
            ADD_FAILURE() << "no box tells the settings were saved";
            return false;
        }
        u.key(XK_Return);
        if (!u.gone(BOX)) {
            fail_screen("saved_box");
            ADD_FAILURE() << "Enter does not close the box of the save";
            return false;
        }
        return true;
    }
};

class EveryDropDownOnX : public ::testing::TestWithParam<settings_dialog_t> {};

TEST_P(EveryDropDownOnX, ReachesItsSettingByClicks)
{
    const settings_dialog_t &d = GetParam();
    program_on_x_t p;
    if (!start_for_user(p, {}, {"+sound"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    drop_down_user_t s{p, ui_user_t{p}, d};

    // The first pass: every box enabled, on every page, to the first entry its list shows.
    ASSERT_TRUE(s.open());
    std::vector<drop_down_t> boxes;
    int disabled = 0, single = 0;
    for (int t = 0; t < std::max(1, s.tabs); t++) {
        ui_report_t r;
        ASSERT_TRUE(s.show_tab(t, &r));
        for (drop_down_t b : s.boxes_of(r, t)) {
            SCOPED_TRACE(b.name());
            const ui_report_t now = s.u.report();
            const ui_item_t *c = now.control(b.page, b.id);
            if (c == nullptr || c->number(3) != 1) {
                disabled++;
                std::cout << d.name << ": " << b.name() << " is greyed out, not chosen\n";
                continue;
            }
            bool ok = false;
            b.first = s.choose(b, [](const std::vector<int> &shown) {
                return shown.size() >= 2 ? shown.front() : -1;
            }, &ok);
            ASSERT_TRUE(ok);
            if (b.first < 0) {
                single++;
                std::cout << d.name << ": " << b.name() << " offers one entry only, not chosen\n";
                continue;
            }
            boxes.push_back(b);
        }
    }
    if (boxes.empty()) {
        s.u.key(XK_Escape);
        EXPECT_TRUE(s.u.gone(s.id)) << "Esc closes the dialog";
        std::cout << d.name << ": no drop-down list to choose from (" << disabled << " greyed out, " << single
                  << " of one entry)\n";
        SUCCEED() << "no drop-down list to choose from";
        return;
    }
    ASSERT_TRUE(s.ok_and_save());
    const std::map<std::string, std::string> first = ini_settings(p);

    // The second pass: each of them to another entry (the last its list shows).
    ASSERT_TRUE(s.open());
    int both = 0;
    for (int t = 0; t < std::max(1, s.tabs); t++) {
        ui_report_t r;
        ASSERT_TRUE(s.show_tab(t, &r));
        for (drop_down_t &b : boxes) {
            if (b.tab != t) {
                continue;
            }
            SCOPED_TRACE(b.name());
            const ui_report_t now = s.u.report();
            const ui_item_t *c = now.control(b.page, b.id);
            if (c == nullptr || c->number(3) != 1) {
                std::cout << d.name << ": " << b.name() << " is greyed out after the first pass\n";
                continue;
            }
            bool ok = false;
            const int other = s.choose(b, [&](const std::vector<int> &shown) {
                int last = -1;
                for (int i : shown) {
                    last = i != b.first ? i : last;
                }
                return last;
            }, &ok);
            ASSERT_TRUE(ok);
            b.second = other;
            b.both = other >= 0;
            both += b.both ? 1 : 0;
        }
    }
    ASSERT_TRUE(s.ok_and_save());
    const std::map<std::string, std::string> second = ini_settings(p);
    const std::vector<std::string> moved = changed(first, second);
    std::cout << d.name << ": " << both << " drop-down lists changed, the settings saved that changed:\n"
              << joined(moved);
    if (static_cast<int>(moved.size()) >= both && both > 0) {
        return;
    }

    // Fewer settings changed than lists: each list on its own to another entry (its first
    // one, else the next the list shows), which must change the saved settings. An entry the
    // program refuses here (an engine without its hardware, say) saves nothing: it is told,
    // and the list's next entry tried, a few at most.
    std::map<std::string, std::string> before = second;
    for (const drop_down_t &b : boxes) {
        if (!b.both) {
            continue;
        }
        SCOPED_TRACE(b.name());
        std::set<int> tried = {b.second};
        std::vector<std::string> diff;
        std::string refused;
        for (int attempt = 0; attempt < 4 && diff.empty(); attempt++) {
            ASSERT_TRUE(s.open());
            ui_report_t r;
            ASSERT_TRUE(s.show_tab(b.tab, &r));
            bool ok = false;
            const int chosen = s.choose(b, [&](const std::vector<int> &shown) {
                int next = -1;
                for (int i : shown) {
                    next = tried.count(i) == 0 && (i == b.first || next < 0) ? i : next;
                }
                return next;
            }, &ok);
            ASSERT_TRUE(ok);
            ASSERT_TRUE(s.ok_and_save());
            const std::map<std::string, std::string> after = ini_settings(p);
            diff = changed(before, after);
            before = after;
            if (chosen < 0) {
                break;
            }
            tried.insert(chosen);
            if (diff.empty()) {
                refused += " " + std::to_string(chosen);
            }
        }
        if (!refused.empty()) {
            std::cout << d.name << ": " << b.name() << ": entries saving nothing when chosen:" << refused << "\n";
        }
        if (diff.empty()) {
            s.fail_screen("box" + std::to_string(b.id));
        }
        EXPECT_FALSE(diff.empty()) << d.name << ": " << b.name() << " saves the same settings whichever entry"
                                   << " is chosen (entries" << refused << "): the list does not reach its setting";
        std::cout << d.name << ": " << b.name() << " alone changes:\n" << joined(diff);
    }
}

INSTANTIATE_TEST_SUITE_P(DropDownsOnX, EveryDropDownOnX, ::testing::ValuesIn(settings_dialogs),
                         [](const ::testing::TestParamInfo<settings_dialog_t> &c) { return std::string(c.param.name); });

#endif

} // namespace
