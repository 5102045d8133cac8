// The joystick dialog with its key-set and key-capture dialogs, the joystick swap and the
// keyboard sheet on the running program: the devices set at once and put back by Cancel, the
// host joystick lists and their enabling, the speed field's range, keys captured from the
// window (Esc clears a direction), the swap, and the key-map rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "system/host.h"
#include "input/pcjoy.h"
#include "input/winkbd.h"
#include "ui/uilib.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

const char *const joy_settings[] = {"JoyDevice1", "JoyDevice2", "JoyFire1Button", "JoyFire2Button",
                                    "JoyAutofire1Speed", "JoyAutofire2Speed", "JoyAutofire1Axis",
                                    "JoyAutofire2Axis", "JoyAutofire1Button", "JoyAutofire2Button"};

class UiInputDialogs : public UiMachine {
protected:
    void SetUp() override
    {
        UiMachine::SetUp();
        pcjoy_close();
        headless_joy_clear();
        headless_joy_add("Pad A", 4, 8);
        headless_joy_add("Pad B", 2, 4);
        for (const char *name : joy_settings) {
            resources_set_int(name, 0);
        }
        resources_set_int("JoyAutofire1Speed", 16);
        resources_set_int("JoyAutofire2Speed", 16);
    }
    void TearDown() override
    {
        resources_set_int("JoyDevice1", 0);
        resources_set_int("JoyDevice2", 0);
        pcjoy_close();
        headless_joy_clear();
        UiMachine::TearDown();
    }
    std::vector<int> joy_values(void)
    {
        std::vector<int> v;
        for (const char *name : joy_settings) {
            v.push_back(setting(name));
        }
        return v;
    }
};

std::vector<int> port1_enabled(const dialog_t *d)
{
    return {dialog_is_enabled(d, UIJOY_FIRE1), dialog_is_enabled(d, UIJOY_AXIS1), dialog_is_enabled(d, UIJOY_AUTOFIRE1),
            dialog_is_enabled(d, UIJOY_SPEED1)};
}

// Devices: set at once, put back by Cancel; the lists of a host joystick and their enabling.
TEST_F(UiInputDialogs, JoystickDevicesAndEnabling)
{
    resources_set_int("JoyDevice1", 1);
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), UIJOY_DIALOG);
        EXPECT_EQ(shown(d, UIJOY_DEVICE1), "Numpad + RCtrl");
        EXPECT_EQ(dialog_list_count(d, UIJOY_DEVICE1), 6);
        EXPECT_STREQ(dialog_list_text(d, UIJOY_DEVICE1, 4), "Pad A");
        EXPECT_EQ(port1_enabled(d), std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(dialog_is_enabled(d, UIJOY_CALIBRATE), 0);
        EXPECT_TRUE(choose(d, UIJOY_DEVICE1, "Keyset A"));
        EXPECT_EQ(setting("JoyDevice1"), 2) << "at once";
        EXPECT_EQ(port1_enabled(d), std::vector<int>({0, 0, 0, 0}));
        EXPECT_TRUE(choose(d, UIJOY_DEVICE1, "Pad A"));
        EXPECT_EQ(setting("JoyDevice1"), 4);
        EXPECT_EQ(headless_joy_is_open(0), 1);
        EXPECT_EQ(port1_enabled(d), std::vector<int>({1, 1, 1, 1})) << "numeric autofire: speed enabled";
        EXPECT_EQ(shown(d, UIJOY_FIRE1), "All buttons used as fire");
        EXPECT_EQ(dialog_list_count(d, UIJOY_FIRE1), 9);
        EXPECT_EQ(shown(d, UIJOY_AXIS1), "numeric (see above)");
        EXPECT_EQ(shown(d, UIJOY_AUTOFIRE1), "No button - Autofire disabled");
        EXPECT_TRUE(choose(d, UIJOY_AXIS1, "Z-axis"));
        EXPECT_EQ(dialog_is_enabled(d, UIJOY_SPEED1), 0) << "an axis: the speed field is off";
        EXPECT_TRUE(choose(d, UIJOY_AXIS1, "numeric (see above)"));
        EXPECT_EQ(dialog_is_enabled(d, UIJOY_SPEED1), 1);
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(209);
    EXPECT_EQ(setting("JoyDevice1"), 1) << "Cancel puts back the former device";
    EXPECT_EQ(setting("JoyDevice2"), 0);
}

// The speed field's range, and OK storing every control in its order.
TEST_F(UiInputDialogs, JoystickSpeedAndOk)
{
    resources_set_int("JoyDevice2", 5);
    const struct {
        const char *typed, *shown_text;
        int stored;
    } rows[] = {{"40", "32", 32}, {"0", "1", 1}, {"-3", "1", 1}, {"32", "32", 32}, {"7", "7", 7}, {"", "", 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(shown(d, UIJOY_DEVICE1 + 1), "Pad B");
            dialog_type(d, UIJOY_SPEED1 + 1, r.typed);
            EXPECT_STREQ(dialog_get_text(d, UIJOY_SPEED1 + 1), r.shown_text);
            EXPECT_TRUE(choose(d, UIJOY_FIRE1 + 1, "Button 3"));
            EXPECT_TRUE(choose(d, UIJOY_AUTOFIRE1 + 1, "Button 2"));
            dialog_press(d, DIALOG_ID_OK);
        });
        command(209);
        EXPECT_EQ(setting("JoyAutofire2Speed"), r.stored);
        EXPECT_EQ(setting("JoyFire2Button"), 3);
        EXPECT_EQ(setting("JoyAutofire2Button"), 2);
        EXPECT_EQ(setting("JoyDevice2"), 5);
    }
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(shown(d, UIJOY_FIRE1 + 1), "Button 3") << "the settings shown again";
        EXPECT_TRUE(choose(d, UIJOY_AXIS1 + 1, "U-axis"));
        dialog_press(d, DIALOG_ID_OK);
    });
    command(209);
    EXPECT_EQ(setting("JoyAutofire2Axis"), 3);
}

// Key sets: a captured key shows its name; Esc clears the direction; keys come from the
// window's key events while the capture is open; OK stores the working copy, Cancel nothing.
TEST_F(UiInputDialogs, KeySetsAndKeyCapture)
{
    const int K_A = 30, K_SPACE = 57, K_ESC = 1;
    resources_set_int("KeySet1North", 72);
    resources_set_int("KeySet1Fire", 0);
    for (int ok : {0, 1}) {
        headless_dialog_script([&](dialog_t *j) {
            headless_dialog_script([&](dialog_t *k) {
                EXPECT_EQ(dialog_id(k), UIKEYSET_DIALOG);
                EXPECT_STREQ(dialog_title(k), "Configure Keyset A");
                const int north_label = UIKEYSET_LABEL_SOUTHWEST + 6;
                EXPECT_STREQ(dialog_get_text(k, north_label), winkbd_key_label(72));
                // North: Esc clears it.
                headless_dialog_script([&](dialog_t *c) {
                    EXPECT_EQ(dialog_id(c), UIKEYCAPTURE_DIALOG);
                    EXPECT_STREQ(dialog_title(c), "Press key for North");
                    EXPECT_EQ(dialog_key_capture(), c);
                    dialog_key(c, K_ESC);
                });
                dialog_press(k, UIKEYSET_SOUTHWEST + 6);
                EXPECT_STREQ(dialog_get_text(k, north_label), winkbd_key_label(0));
                // Fire: the window's key press.
                headless_dialog_script([&](dialog_t *c) {
                    EXPECT_STREQ(dialog_title(c), "Press key for Fire");
                    host_event_t e{};
                    e.kind = HOST_EVENT_KEY_DOWN;
                    e.code = K_SPACE;
                    e.window = ui_get_main_window();
                    ui_handle_event(&e);
                });
                dialog_press(k, UIKEYSET_SOUTHWEST + 8);
                EXPECT_STREQ(dialog_get_text(k, UIKEYSET_LABEL_SOUTHWEST + 8), winkbd_key_label(K_SPACE));
                // West: closed without a key, nothing changes.
                headless_dialog_script([&](dialog_t *c) { dialog_press(c, DIALOG_ID_CANCEL); });
                dialog_press(k, UIKEYSET_SOUTHWEST + 3);
                // South West: a letter.
                headless_dialog_script([&](dialog_t *c) { dialog_key(c, K_A); });
                dialog_press(k, UIKEYSET_SOUTHWEST);
                EXPECT_EQ(dialog_key_capture(), nullptr);
                dialog_press(k, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
            });
            dialog_press(j, UIJOY_KEYSET_A);
            dialog_press(j, DIALOG_ID_CANCEL);
        });
        command(209);
        EXPECT_EQ(setting("KeySet1North"), ok ? 0 : 72);
        EXPECT_EQ(setting("KeySet1Fire"), ok ? K_SPACE : 0);
        EXPECT_EQ(setting("KeySet1SouthWest"), ok ? K_A : setting("KeySet1SouthWest"));
    }
    headless_dialog_script([&](dialog_t *j) {
        headless_dialog_script([&](dialog_t *k) {
            EXPECT_STREQ(dialog_title(k), "Configure Keyset B");
            dialog_press(k, DIALOG_ID_CANCEL);
        });
        dialog_press(j, UIJOY_KEYSET_B);
        dialog_press(j, DIALOG_ID_CANCEL);
    });
    command(209);
}

// The swap exchanges the ten settings; twice restores them all.
TEST_F(UiInputDialogs, SwapJoysticks)
{
    const std::vector<int> values = {4, 2, 3, 0, 5, 20, 1, 0, 2, 7};
    for (size_t i = 0; i < values.size(); i++) {
        resources_set_int(joy_settings[i], values[i]);
    }
    ASSERT_EQ(joy_values(), values);
    command(237);
    EXPECT_EQ(joy_values(), std::vector<int>({2, 4, 0, 3, 20, 5, 0, 1, 7, 2}));
    EXPECT_EQ(headless_joy_is_open(0), 1) << "port 2 opened the host joystick";
    command(65536 + 237);
    EXPECT_EQ(joy_values(), values);
}

// The "Mapping" page (the index's setter refuses rows that are not there): the index's row
// checked, only its controls enabled; the files and the index stored when the page is left
// or the sheet confirmed, nothing on Cancel.
TEST_F(UiInputDialogs, KeymapPage)
{
    const int index = setting("KeymapIndex");
    // Key maps of our own for the rows used (the program's may not be installed here).
    const std::string sym_before = string_setting("KeymapSymFile"), pos_before = string_setting("KeymapPosFile");
    const fs::path own = scratch / "own.kkm";
    ASSERT_EQ(keyboard_keymap_dump(own.c_str()), 0);
    resources_set_string("KeymapSymFile", own.c_str());
    resources_set_string("KeymapPosFile", own.c_str());
    const std::string pos = string_setting("KeymapPosFile");
    for (int ok : {0, 1}) {
        ASSERT_EQ(resources_set_int("KeymapIndex", 1), 0);
        headless_dialog_script([&](dialog_t *s) {
            EXPECT_STREQ(dialog_title(s), "Keyboard settings");
            dialog_t *p = dialog_page(s, 0);
            EXPECT_STREQ(dialog_title(p), "Mapping");
            EXPECT_EQ(dialog_get_check(p, UIKEYMAP_SYM + 1), 1);
            for (int r = 0; r < 3; r++) {
                EXPECT_EQ(dialog_is_enabled(p, UIKEYMAP_EDIT + r), r == 1);
                EXPECT_EQ(dialog_is_enabled(p, UIKEYMAP_BROWSE + r), r == 1);
            }
            EXPECT_EQ(dialog_get_text(p, UIKEYMAP_EDIT + 1), pos);
            dialog_press(p, UIKEYMAP_SYM);
            EXPECT_EQ(dialog_is_enabled(p, UIKEYMAP_EDIT), 1);
            EXPECT_EQ(dialog_is_enabled(p, UIKEYMAP_BROWSE), 1);
            EXPECT_EQ(dialog_is_enabled(p, UIKEYMAP_EDIT + 1), 0);
            dialog_press(s, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        command(282);
        EXPECT_EQ(setting("KeymapIndex"), ok ? 0 : 1);
    }
    // A key map written with "Dump keyset": the extension added.
    const fs::path dump = scratch / "mine";
    headless_dialog_script([&](dialog_t *s) {
        headless_dialog_script([&](dialog_t *f) {
            dialog_type(f, UILIB_NAME, dump.c_str());
            dialog_press(f, DIALOG_ID_OK);
        });
        dialog_press(dialog_page(s, 0), UIKEYMAP_DUMP);
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    command(282);
    EXPECT_TRUE(fs::exists(scratch / "mine.kkm"));
    EXPECT_TRUE(box_texts().empty());
    resources_set_int("KeymapIndex", index);
    resources_set_string("KeymapSymFile", sym_before.c_str());
    resources_set_string("KeymapPosFile", pos_before.c_str());
}

} // namespace
