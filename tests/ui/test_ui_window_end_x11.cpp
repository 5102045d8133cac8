// How soon the real program ends on an X display (Xvfb) of its own when told to or when the
// display goes: a termination request, also while a menu, a dialog over a dialog or a box is
// open, and the loss of the X server each end it within two seconds, in order and leaving no
// process behind. These cases measure host time: CTest runs them with no other test beside
// them (SERIAL in tests/CMakeLists.txt). Skips (with the reason) when Xvfb or Xlib are missing.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

// A termination request (as from `kill`, `timeout` or a logout) ends the program within two
// seconds, in order and without a box that would wait for a click, and leaves nothing
// running; the settings are saved since the user asked for that.
TEST(WindowOnX, TerminationRequestEndsTheProgramInOrder)
{
    program_on_x_t p;
    p.wait_for_speed = false;  // running once it shows its first picture
    if (!start_on_test_roms(p, {"-saveres"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    kill(p.pid, SIGTERM);
    const int status = p.wait(2000);
    std::string text = log_text(p.log);
    EXPECT_NE(status, -1) << "still running two seconds after SIGTERM\n" << text;
    EXPECT_NE(status, 0) << text;
    EXPECT_TRUE(p.leftovers().empty()) << "a process of the program is left";
    EXPECT_NE(text.find("Received signal 15. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("KELP Error!"), std::string::npos) << "a box was shown:\n" << text;
    EXPECT_TRUE(fs::exists(p.cfg / "sorrel" / "kelp.ini")) << "the settings were not saved";
}

// The same while the user is in the middle of something: a menu open, a dialog opened from
// a dialog, a box; each loop that waits for the user lets the request through, the dialogs
// end as cancelled and the program ends as it does without them.
TEST(WindowOnX, TerminationRequestEndsTheProgramWhileAMenuOrDialogIsOpen)
{
    struct case_t {
        const char *name;
        int (*open)(const ui_user_t &u);  // the dialog that must be in front, 0 for a menu
    };
    const case_t cases[] = {
        {"a menu", [](const ui_user_t &u) {
             const ui_item_t *t = u.wait([](const ui_report_t &x) { return x.menu_title("Options") != nullptr; })
                                      .menu_title("Options");
             if (t != nullptr) {
                 u.click(*t);
             }
             return 0;
         }},
        {"a dialog over a dialog", [](const ui_user_t &u) {
             u.choose("Settings", {"Joystick settings..."});
             const ui_report_t r = u.open_dialog(177);
             if (const ui_item_t *b = r.control(177, 217)) {
                 u.click(*b);
             }
             return 185;
         }},
        {"a box", [](const ui_user_t &u) {
             u.choose("Settings", {"Save current settings"});
             return 0xb0c5;
         }},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        program_on_x_t p;
        p.wait_for_speed = false;
        if (!start_on_test_roms(p, {"-saveres"})) {
            if (!p.skip.empty()) {
                GTEST_SKIP() << p.skip;
            }
            return;
        }
        ASSERT_TRUE(p.x.load_xtest());
        ui_user_t u{p};
        const int dialog = c.open(u);
        ui_report_t r = u.wait([&](const ui_report_t &x) {
            return dialog != 0 ? x.front_dialog() != nullptr && x.front_dialog()->number(0) == dialog
                               : !x.all("menu").empty();
        });
        ASSERT_TRUE(dialog != 0 ? r.dialog(dialog) != nullptr : !r.all("menu").empty()) << "open before the request";
        fs::remove(p.cfg / "sorrel" / "kelp.ini");
        kill(p.pid, SIGTERM);
        const int status = p.wait(2000);
        const std::string text = log_text(p.log);
        EXPECT_NE(status, -1) << "still running two seconds after SIGTERM\n" << text;
        EXPECT_NE(status, 0) << "the request's status, as without a dialog\n" << text;
        EXPECT_TRUE(p.leftovers().empty()) << "a process of the program is left";
        EXPECT_NE(text.find("Received signal 15. Ending the program."), std::string::npos) << text;
        EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
        EXPECT_TRUE(fs::exists(p.cfg / "sorrel" / "kelp.ini")) << "the settings were not saved";
    }
}

// The X server goes away under the program: it ends within two seconds and leaves nothing
// running, instead of calling the display again from its shutdown.
TEST(WindowOnX, LosingTheDisplayEndsTheProgram)
{
    program_on_x_t p;
    p.wait_for_speed = false;
    if (!start_on_test_roms(p, {})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    p.close_display();
    p.xvfb.kill_now();
    const int status = p.wait(2000);
    std::string text = log_text(p.log);
    EXPECT_NE(status, -1) << "still running two seconds after the display went\n" << text;
    EXPECT_NE(status, 0) << text;
    EXPECT_TRUE(p.leftovers().empty()) << "a process of the program is left";
    EXPECT_NE(text.find("The display is gone. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Received signal"), std::string::npos) << "the shutdown failed\n" << text;
}

#endif

} // namespace
