// Host input: the key table from host key codes (SDL scancodes) to the key numbers the key
// maps use, Alt keys kept from the emulated keyboard, joystick directions and buttons with
// fire and autofire, scripted host joysticks on the ports, and the host mouse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#if __has_include(<SDL2/SDL_scancode.h>)
#include <SDL2/SDL_scancode.h>
#define HAVE_SDL_SCANCODES 1
#endif

#include "framework/resources.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/ps2mouse.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "input/dimouse.h"
#include "input/pcjoy.h"
#include "input/winkbd.h"
#include "ui/ui.h"
#include "support/tempdir.h"

namespace {

std::set<int> keymap_numbers(const std::string &file)
{
    std::ifstream in(std::string(SORREL_TESTS_DIR) + "/../data/C64DTV/" + file);
    std::set<int> numbers;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '!') {
            continue;
        }
        std::istringstream s(line);
        int n;
        if (s >> n) {
            numbers.insert(n);
        }
    }
    return numbers;
}

TEST(KeyTable, EveryKeyOfTheKeyMapsHasAHostKey)
{
    std::set<int> reachable;
    for (int usage = 0; usage < 512; usage++) {
        reachable.insert(winkbd_keynum_from_usage(usage));
    }
    for (const char *file : {"win_pos.kkm", "win_sym_us.kkm", "win_sym_de.kkm"}) {
        std::set<int> used = keymap_numbers(file);
        ASSERT_GT(used.size(), 50u) << file << " not found";
        for (int n : used) {
            EXPECT_TRUE(reachable.count(n)) << file << ": no host key gives key number " << n << " ("
                                            << winkbd_key_label(n) << ")";
        }
    }
}

TEST(KeyTable, HostKeysAndExtendedScanCodes)
{
#ifdef HAVE_SDL_SCANCODES
    const struct {
        int usage;
        int keynum;
    } keys[] = {
        {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RCTRL, 100}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_RALT, 0},
        {SDL_SCANCODE_PRINTSCREEN, 0}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88}, {SDL_SCANCODE_HOME, 89}, {SDL_SCANCODE_UP, 90},
        {SDL_SCANCODE_PAGEUP, 91}, {SDL_SCANCODE_LEFT, 92}, {SDL_SCANCODE_RIGHT, 93}, {SDL_SCANCODE_END, 94},
        {SDL_SCANCODE_DOWN, 95}, {SDL_SCANCODE_PAGEDOWN, 96}, {SDL_SCANCODE_INSERT, 97},
        {SDL_SCANCODE_DELETE, 98}, {SDL_SCANCODE_KP_ENTER, 99}, {SDL_SCANCODE_KP_DIVIDE, 103},
        {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_PLUS, 78},
        {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_9, 73}, {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_LGUI, 106}, {SDL_SCANCODE_RGUI, 107},
        {SDL_SCANCODE_APPLICATION, 0}, {SDL_SCANCODE_F13, 0},
    };
    for (const auto &k : keys) {
        EXPECT_EQ(winkbd_keynum_from_usage(k.usage), k.keynum) << "usage " << k.usage;
    }
#endif
    // Extended scan codes: the table, and 0 for the rest (Right Alt 56, PrtScr 55).
    const int extended[][2] = {{28, 99}, {29, 100}, {53, 103}, {69, 69}, {71, 89}, {83, 98}, {91, 106},
                               {92, 107}, {56, 0}, {55, 0}, {30, 0}};
    for (const auto &e : extended) {
        EXPECT_EQ(winkbd_keynum_from_scancode(e[0], 1), e[1]) << e[0];
    }
    EXPECT_EQ(winkbd_keynum_from_scancode(56, 0), 56);
    EXPECT_STREQ(winkbd_key_label(0), "None");
    EXPECT_STREQ(winkbd_key_label(41), "`");
    EXPECT_STREQ(winkbd_key_label(85), "85");
    EXPECT_STREQ(winkbd_key_label(107), "Right Win95");
    EXPECT_STREQ(winkbd_key_label(108), "");
    EXPECT_EQ(winkbd_keyname_to_keynum("42"), 42);
    EXPECT_STREQ(winkbd_keynum_to_keyname(103), "103");
    int joykeys[9];
    winkbd_default_joykeys(joykeys);
    EXPECT_EQ(joykeys[0], 100);
    EXPECT_EQ(joykeys[8], 73);
}

TEST(Keys, AltCombinationsStayAwayFromTheEmulatedKeyboard)
{
    ASSERT_EQ(keyboard_parse_keymap((std::string(SORREL_TESTS_DIR) + "/../data/C64DTV/win_pos.kkm").c_str()), 0);
    // The shipped maps leave F10 out (the C64 has no such key): map it here, so that the
    // test can see Alt+F10 arrive.
    temp_dir scratch;
    const std::string f10_map = (scratch / "f10.kkm").string();
    std::ofstream(f10_map) << "68 1 2 8\n";
    ASSERT_EQ(keyboard_parse_keymap(f10_map.c_str()), 0);
    headless_reset();
    ui_install_contract();
    ui_init();
    keyboard_keyarr_clear();
    auto pressed = [] {
        const keyboard_matrix_t *m = keyboard_pending_matrix();
        int n = 0;
        for (int r = 0; r < 8; r++) {
            n += __builtin_popcount(static_cast<unsigned int>(m->rows[r]) & 0xff);
        }
        return n;
    };
    keyboard_key_pressed(30);
    ASSERT_EQ(pressed(), 1);  // a mapped key reaches the matrix
    keyboard_key_released(30);
    keyboard_keyarr_clear();
    headless_post_key(30, 1, 1);  // Alt+A: an accelerator's business
    ui_dispatch_events();
    EXPECT_EQ(pressed(), 0);
    headless_post_key(30, 1);     // A
    ui_dispatch_events();
    EXPECT_EQ(pressed(), 1);
    headless_post_key(30, 0, 1);  // released with Alt held: still released
    ui_dispatch_events();
    EXPECT_EQ(pressed(), 0);
    headless_post_key(68, 1, 1);  // Alt+F10 is a key
    ui_dispatch_events();
    EXPECT_EQ(pressed(), 1);
    headless_post_key(68, 0);
    ui_dispatch_events();
    keyboard_keymap_free();
}

TEST(JoystickValue, DirectionsFireAndAutofire)
{
    host_joy_state_t s{};
    s.num_axes = 2;
    s.num_buttons = 4;
    for (int a = 0; a < 2; a++) {
        s.axis_min[a] = -32768;
        s.axis_max[a] = 32767;
    }
    // q = 65535 / 4 = 16383: left at or below -16385, right at or above 16381.
    const struct {
        int x, y;
        uint8_t bits;
    } directions[] = {
        {0, 0, 0}, {-16385, 0, 4}, {-16384, 0, 0}, {16381, 0, 8}, {16380, 0, 0},
        {0, -32768, 1}, {0, 32767, 2}, {-32768, -32768, 5}, {32767, 32767, 10},
    };
    for (const auto &d : directions) {
        s.axis[0] = d.x;
        s.axis[1] = d.y;
        EXPECT_EQ(pcjoy_port_value(&s, 0, 0, 0, 16, 0), d.bits) << d.x << "," << d.y;
    }
    s.axis[0] = s.axis[1] = 0;

    // An axis without a range gives no direction (and no division by zero).
    host_joy_state_t flat = s;
    flat.axis_min[0] = flat.axis_max[0] = 5;
    flat.axis[0] = 5;
    EXPECT_EQ(pcjoy_port_value(&flat, 0, 0, 0, 16, 0), 0);

    // Buttons: fire setting, autofire setting, pressed button, clock -> value.
    const uint32_t on = 16 * 16 * 256;  // bit 4 of clock / (speed 16 x 256) set
    const struct {
        int fire, autofire, button;
        uint32_t clock;
        uint8_t bits;
    } buttons[] = {
        {0, 0, 0, 0, 16},     // any button fires
        {0, 0, 3, 0, 16},
        {0, 2, 0, 0, 16},     // button 1 fires, button 2 autofires
        {0, 2, 1, 0, 0},
        {0, 2, 1, on, 16},
        {3, 0, 0, 0, 0},      // only button 3 fires
        {3, 0, 2, 0, 16},
        {9, 0, 1, 0, 16},     // a fire button the device lacks: any button fires
        {1, 1, 0, 0, 0},      // the same button for both: only the autofire counts
        {1, 1, 0, on, 16},
    };
    for (const auto &b : buttons) {
        host_joy_state_t t = s;
        t.button[b.button] = 1;
        EXPECT_EQ(pcjoy_port_value(&t, b.fire, b.autofire, 0, 16, b.clock), b.bits)
            << b.fire << " " << b.autofire << " " << b.button << " " << b.clock;
    }

    // Autofire rate from an axis: a missing axis counts as position 16 of 0-32.
    host_joy_state_t t = s;
    t.button[0] = 1;
    uint32_t divisor = (16u * 8192u) / 32u + 1u;
    EXPECT_EQ(pcjoy_port_value(&t, 2, 1, 3, 16, 16 * divisor), 16);
    EXPECT_EQ(pcjoy_port_value(&t, 2, 1, 3, 16, 15 * divisor), 0);
    t.axis_min[0] = t.axis_max[0] = 0; // no range: the same default
    EXPECT_EQ(pcjoy_port_value(&t, 2, 1, 1, 16, 16 * divisor), 16);
}

class HostJoysticks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pcjoy_platform_install();
        resources_init("C64DTV");
        ASSERT_EQ(joystick_resources_init(), 0);
        resources_set_defaults();
    }
    void SetUp() override
    {
        pcjoy_close();
        headless_joy_clear();
        headless_joy_add("Pad A", 2, 4);
        headless_joy_add("Pad B", 2, 4);
        resources_set_int("JoyDevice1", 0);
        resources_set_int("JoyDevice2", 0);
        joystick_clear_all();
    }
};

TEST_F(HostJoysticks, SettingsAreClamped)
{
    const struct {
        const char *name;
        int set, stored;
    } cases[] = {
        {"JoyAutofire1Speed", 0, 1}, {"JoyAutofire1Speed", 40, 32}, {"JoyAutofire2Speed", 7, 7},
        {"JoyAutofire1Axis", -3, 0}, {"JoyAutofire2Button", -1, 0}, {"JoyFire1Button", 2, 2},
    };
    for (const auto &c : cases) {
        resources_set_int(c.name, c.set);
        int v = -99;
        resources_get_int(c.name, &v);
        EXPECT_EQ(v, c.stored) << c.name << " " << c.set;
    }
    resources_set_int("JoyFire1Button", 0);
}

TEST_F(HostJoysticks, PortsFollowTheirDevicesAndClosedDevicesAreLeftAlone)
{
    EXPECT_EQ(pcjoy_device_count(), 2);
    EXPECT_STREQ(pcjoy_device_name(1), "Pad B");

    // No such device: the setting keeps its value.
    EXPECT_LT(resources_set_int("JoyDevice1", 9), 0);
    int v = -1;
    resources_get_int("JoyDevice1", &v);
    EXPECT_EQ(v, 0);

    ASSERT_EQ(resources_set_int("JoyDevice1", 5), 0);
    EXPECT_TRUE(headless_joy_is_open(1));
    EXPECT_FALSE(headless_joy_is_open(0));
    headless_joy_set_axis(1, 0, 32767, -32768, 32767);
    headless_joy_set_button(1, 2, 1);
    pcjoy_poll();
    EXPECT_EQ(joystick_pending_values()[1], 8 | 16);
    EXPECT_EQ(joystick_pending_values()[2], 0);

    // A device that cannot be read leaves the port as it was.
    headless_joy_set_fail(1, 1);
    headless_joy_set_axis(1, 0, 0, -32768, 32767);
    pcjoy_poll();
    EXPECT_EQ(joystick_pending_values()[1], 8 | 16);
    headless_joy_set_fail(1, 0);

    // Port 2 on the other pad; port 1 back to none closes its pad for good.
    ASSERT_EQ(resources_set_int("JoyDevice2", 4), 0);
    ASSERT_EQ(resources_set_int("JoyDevice1", 0), 0);
    EXPECT_FALSE(headless_joy_is_open(1));
    int reads = headless_joy_reads(1);
    headless_joy_set_axis(0, 1, -32768, -32768, 32767);
    pcjoy_poll();
    pcjoy_poll();
    EXPECT_EQ(headless_joy_reads(1), reads) << "a closed device is not polled";
    EXPECT_EQ(joystick_pending_values()[2], 1);

    pcjoy_close();
    EXPECT_FALSE(headless_joy_is_open(0));
    reads = headless_joy_reads(0);
    pcjoy_poll();
    EXPECT_EQ(headless_joy_reads(0), reads);
}

TEST(HostMouse, MovesOnlyWhileCapturedAndCountsYUpwards)
{
    headless_reset();
    ui_install_contract();
    ui_init();
    dimouse_reset();
    mouse_enabled = 0;
    EXPECT_EQ(dimouse_get_x(), 0xff);
    EXPECT_EQ(dimouse_get_y(), 0xff);

    host_window_t *w = ui_window_create("T", 10, 10, 0);
    ASSERT_NE(w, nullptr);
    mouse_enabled = 1;
    dimouse_mouse_changed();
    EXPECT_EQ(dimouse_acquired(), 1);
    EXPECT_EQ(headless_windows().front()->grabbed, 1);

    host_event_t move{};
    move.kind = HOST_EVENT_MOUSE_MOVE;
    move.window = w;
    move.dx = 10;
    move.dy = 4;
    headless_post_event(move);
    ui_dispatch_events();
    dimouse_poll();
    EXPECT_EQ(dimouse_get_x(), (10 >> 1) & 0x7e);
    EXPECT_EQ(dimouse_get_y(), (~4 >> 1) & 0x7e);

    // Deactivated: released, and movement is not taken.
    host_event_t off{};
    off.kind = HOST_EVENT_ACTIVATE;
    off.window = w;
    off.value = 0;
    headless_post_event(off);
    headless_post_event(move);
    ui_dispatch_events();
    dimouse_poll();
    EXPECT_EQ(dimouse_acquired(), 0);
    EXPECT_EQ(headless_windows().front()->grabbed, 0);
    EXPECT_EQ(dimouse_get_x(), (10 >> 1) & 0x7e);

    mouse_enabled = 0;
    dimouse_reset();
    ui_window_destroy(w);
}

} // namespace
