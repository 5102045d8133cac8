// The netplay dialog, the RAM dialog, the custom speed, the About box and the help texts on
// the running program: the port's rules (a refused port keeps the dialog open with the typed
// text and sets nothing), Cancel and closing storing nothing, the RAM choices acting at once
// and put back by Cancel, the speed's range, and the texts shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/network.h"
#include "framework/ram.h"
#include "ui/uilib.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

// Drives each dialog without a display: a test hands a script to headless_dialog_script, then
// issues a command number, and the dialog that command opens is worked by the script. The script
// must therefore be set before the command, once for each opening. What was stored is checked
// through the settings after the command returns, while the effects that happen at once are
// checked inside the script. Settings carry over from one pass to the next, so the order of passes
// matters and the tests that change them set them again at their end.
class UiMiscDialogs : public UiMachine {};

// Ends every row with a newline, the last included, so the result can be compared whole with
// ram_init_print_pattern(). An empty list gives an empty string.
std::string preview_text(const dialog_t *d)
{
    std::string text;
    for (int i = 0; i < dialog_list_count(d, UIRAM_PREVIEW); i++) {
        text += std::string(dialog_list_text(d, UIRAM_PREVIEW, i)) + "\n";
    }
    return text;
}

TEST(NetplayPort, ParseRules)
{
    // A port of -1 means refused. Both edges are tried from each side (0 and 1, 65535 and 65536),
    // and the twenty-digit number must be refused rather than wrap into range. Leading zeros are
    // read as decimal, so "00080" is 80, but a leading space is refused.
    const struct {
        const char *text;
        int port;
    } rows[] = {{"1", 1},      {"6502", 6502}, {"65535", 65535}, {"0", -1},   {"65536", -1},
                {"", -1},      {"abc", -1},    {"12x", -1},      {"-1", -1},  {" 80", -1},
                {"99999999999999999999", -1},  {"00080", 80}};
    for (const auto &r : rows) {
        EXPECT_EQ(uinetwork_parse_port(r.text), r.port) << r.text;
    }
}

// Shown values, the control bits, refused ports, OK and Cancel.
TEST_F(UiMiscDialogs, NetplayDialog)
{
    // The "Idle" text and the enabled state of the three buttons below hold only while no session
    // runs.
    ASSERT_EQ(network_get_mode(), 0);
    // The value is 0x0111, so bits 0, 4 and 8 are set. They show up as boxes 0, 8 and 1, because
    // the boxes do not follow the order of the bits.
    resources_set_int("NetworkControl", 0x0101 | 0x0010);
    resources_set_int("NetworkServerPort", 6502);
    resources_set_string("NetworkServerName", "127.0.0.1");
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), UINET_DIALOG);
        EXPECT_STREQ(dialog_get_text(d, UINET_MODE), "Idle");
        EXPECT_EQ(dialog_is_enabled(d, UINET_MODE), 0);
        EXPECT_STREQ(dialog_get_text(d, UINET_PORT), "6502");
        EXPECT_STREQ(dialog_get_text(d, UINET_SERVER_NAME), "127.0.0.1");
        EXPECT_EQ(dialog_is_enabled(d, UINET_START_SERVER), 1);
        EXPECT_EQ(dialog_is_enabled(d, UINET_CONNECT), 1);
        EXPECT_EQ(dialog_is_enabled(d, UINET_DISCONNECT), 0);
        std::vector<int> checks;
        for (int id = UINET_CONTROL_FIRST; id <= UINET_CONTROL_FIRST + 9; id++) {
            checks.push_back(dialog_get_check(d, id));
        }
        EXPECT_EQ(checks, std::vector<int>({1, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(178);

    // Refused ports: the message, the dialog open with the typed text, nothing set.
    for (const char *port : {"0", "65536", "abc", ""}) {
        // Each of the four ports is tried with all three buttons, as each button has to check the
        // port before it acts.
        for (int button : {UINET_START_SERVER, UINET_CONNECT, DIALOG_ID_OK}) {
            SCOPED_TRACE(testing::Message() << port << " " << button);
            // Clears the messages of the pass before, so that box_texts() below holds exactly one.
            headless_box_reset();
            headless_dialog_script([&](dialog_t *d) {
                // The box and the server name are changed along with the bad port, so storing
                // either before the port is checked would show up in the settings below.
                dialog_press(d, UINET_CONTROL_FIRST + 2);      // server joystick 1
                dialog_type(d, UINET_PORT, port);
                dialog_type(d, UINET_SERVER_NAME, "elsewhere");
                dialog_press(d, button);
                // Zero means the dialog is still open, which is why the script has to end it with
                // Cancel.
                EXPECT_EQ(dialog_ended(d), 0);
                EXPECT_STREQ(dialog_get_text(d, UINET_PORT), port);
                dialog_press(d, DIALOG_ID_CANCEL);
            });
            command(178);
            EXPECT_EQ(box_texts(), std::vector<std::string>{"Invalid port number"});
            EXPECT_EQ(setting("NetworkControl"), 0x0111);
            EXPECT_EQ(setting("NetworkServerPort"), 6502);
            EXPECT_EQ(string_setting("NetworkServerName"), "127.0.0.1");
            EXPECT_EQ(network_get_mode(), 0) << "no server started";
        }
    }

    // Cancel (what closing the window does) sets nothing; OK applies in order.
    headless_box_reset();
    // Cancel goes first, since its pass must leave the old values for the OK pass to change. The
    // last box stands for 0x1000, so OK turns 0x0111 into 0x1111.
    for (int ok : {0, 1}) {
        headless_dialog_script([&](dialog_t *d) {
            dialog_press(d, UINET_CONTROL_FIRST + 9);
            dialog_type(d, UINET_PORT, "7000");
            dialog_type(d, UINET_SERVER_NAME, "host");
            dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        command(178);
        EXPECT_EQ(setting("NetworkControl"), ok ? 0x1111 : 0x0111);
        EXPECT_EQ(setting("NetworkServerPort"), ok ? 7000 : 6502);
        EXPECT_EQ(string_setting("NetworkServerName"), ok ? "host" : "127.0.0.1");
    }
    // Covers both passes: port 7000 is valid, so neither may bring up a message.
    EXPECT_TRUE(box_texts().empty());
    resources_set_int("NetworkControl", 797);
    resources_set_int("NetworkServerPort", 6502);
    resources_set_string("NetworkServerName", "127.0.0.1");
}

// RAM: the lists show the settings (none for a value not in them), a choice sets at once and
// shows the new pattern, Cancel restores all three, OK keeps them.
TEST_F(UiMiscDialogs, RamDialog)
{
    resources_set_int("RAMInitStartValue", 0);
    resources_set_int("RAMInitValueInvert", 64);
    resources_set_int("RAMInitPatternInvert", 3);
    for (int ok : {0, 1}) {
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UIRAM_DIALOG);
            EXPECT_EQ(shown(d, UIRAM_START_VALUE), "0");
            EXPECT_EQ(shown(d, UIRAM_VALUE_INVERT), "64");
            EXPECT_EQ(shown(d, UIRAM_PATTERN_INVERT), "<none>") << "3 is not in the list";
            ASSERT_GT(dialog_list_count(d, UIRAM_PREVIEW), 0);
            // Taken before the first choice, because a choice changes the preview at once.
            const std::string before = preview_text(d);
            EXPECT_TRUE(choose(d, UIRAM_VALUE_INVERT, "8"));
            EXPECT_EQ(setting("RAMInitValueInvert"), 8) << "at once";
            EXPECT_NE(preview_text(d), before) << "the new pattern shown";
            EXPECT_EQ(preview_text(d), ram_init_print_pattern());
            EXPECT_TRUE(choose(d, UIRAM_START_VALUE, "255"));
            EXPECT_TRUE(choose(d, UIRAM_PATTERN_INVERT, "1024"));
            // By now all three settings have changed. Cancel must bring back even the 3, which the
            // list could not show, so the old values cannot be taken from the list's selection.
            dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        command(265);
        EXPECT_EQ(setting("RAMInitValueInvert"), ok ? 8 : 64);
        EXPECT_EQ(setting("RAMInitStartValue"), ok ? 255 : 0);
        EXPECT_EQ(setting("RAMInitPatternInvert"), ok ? 1024 : 3);
        // Nothing is reset by hand after Cancel: the OK pass starts from what Cancel restored, and
        // its first checks confirm those values again.
        if (!ok) {
            continue;
        }
        resources_set_int("RAMInitStartValue", 0);
        resources_set_int("RAMInitValueInvert", 64);
        resources_set_int("RAMInitPatternInvert", 3);
    }
    resources_set_int("RAMInitValueInvert", 64);
    resources_set_int("RAMInitPatternInvert", 0);
}

// The custom speed: starts with the speed; only 1 to 999999 is taken.
TEST_F(UiMiscDialogs, CustomSpeed)
{
    resources_set_int("Speed", 100);
    // The rows build on each other: a refused entry leaves the speed of the row before, so 250
    // stays until 999999 is taken. 1000000 is one above the range. Unlike the port, a number with
    // spaces around it is accepted, and that last row leaves the speed at 80.
    const struct {
        const char *typed;
        int stored;
    } rows[] = {{"250", 250}, {"0", 250}, {"-5", 250}, {"1000000", 250}, {"12x", 250},
                {"", 250},    {"999999", 999999}, {"1", 1}, {" 80 ", 80}};
    // The speed the dialog should open with: first the 100 set above, then what the previous row
    // stored.
    int before = 100;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UISPEED_DIALOG);
            EXPECT_EQ(std::string(dialog_get_text(d, UISPEED_EDIT)), std::to_string(before));
            dialog_type(d, UISPEED_EDIT, r.typed);
            dialog_press(d, DIALOG_ID_OK);
        });
        command(201);
        EXPECT_EQ(setting("Speed"), r.stored);
        before = r.stored;
    }
    // 50 would be a valid speed, so only Cancel can account for the 80 that remains.
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, UISPEED_EDIT, "50");
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(201);
    EXPECT_EQ(setting("Speed"), 80);
    resources_set_int("Speed", 100);
}

// The About box's lines, and each help text's caption, heading and a line of its text.
TEST_F(UiMiscDialogs, AboutAndHelpTexts)
{
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), UIABOUT_DIALOG);
        EXPECT_STREQ(dialog_title(d), "About Sorrel");
        EXPECT_STREQ(dialog_get_text(d, UIABOUT_PRODUCT), "Sorrel");
        EXPECT_STREQ(dialog_get_text(d, UIABOUT_VERSION), "Version 1.22 rev 472");
        EXPECT_STREQ(dialog_get_text(d, UIABOUT_BASED_ON), "Based on KELP 1.22");
        dialog_press(d, DIALOG_ID_OK);
    });
    command(102);
    // A null line means that only the caption, the heading and the number of lines are checked for
    // that text.
    const struct {
        int command;
        const char *caption, *heading, *line;
    } rows[] = {
        {248, "Sorrel contributors", "Who made what?", nullptr},
        {249, "License", "License", nullptr},
        {250, "No warranty!", "KELP is distributed WITHOUT ANY WARRANTY!", nullptr},
        {251, "Command line options", "Which command line options are available?", "-speed"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.command);
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UILIB_TEXT_DIALOG);
            EXPECT_STREQ(dialog_title(d), r.caption);
            EXPECT_STREQ(dialog_get_text(d, UILIB_TEXT_HEADING), r.heading);
            EXPECT_GT(dialog_list_count(d, UILIB_TEXT_LINES), 2);
            if (r.line != nullptr) {
                bool found = false;
                for (int i = 0; i < dialog_list_count(d, UILIB_TEXT_LINES); i++) {
                    // A find result of 0 means the row begins with the option; a mention of it
                    // further along a row does not count.
                    found = found || std::string(dialog_list_text(d, UILIB_TEXT_LINES, i)).find(r.line) == 0;
                }
                EXPECT_TRUE(found) << r.line;
            }
            dialog_press(d, DIALOG_ID_OK);
        });
        command(r.command);
    }
}

} // namespace
