// The joystick ports: how changes combine, the latch delay, key sets, port devices,
// recording and playback, and the snapshot module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/interrupt_maincpu.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "support/alarmrun.h"
#include "support/eventsnap.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// The snapshots the event recorder takes: only the event list and the clock.
static int test_write_snapshot(const char *name, int, int, int event_mode)
{
    return eventsnap_write(name, event_mode);
}

// Puts back what the recorder saved, clock included. The playback test relies on this: starting
// playback takes maincpu_clk back, so clocks noted while recording come round again.
static int test_read_snapshot(const char *name, int event_mode)
{
    return eventsnap_read(name, event_mode);
}

namespace {

int refuse_device = -1; // device number the fake platform cannot open
int select_device(int, int device) { return device == refuse_device ? -1 : 0; }
// Filled by position, so select_device has to stay in the fifth slot. The other slots are null.
const joystick_input_hooks_t fake_platform = { nullptr, nullptr, nullptr, nullptr, select_device, nullptr };

// The emulator state is global, so it is built once and shared by all tests here. The ASSERT
// macros return from this function only: a failed step ends the setup but not the calling test,
// and because done is already set, later tests do not retry it.
void setup_once(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    maincpu_int_status = interrupt_status_new();
    interrupt_status_init(maincpu_int_status, nullptr);
    resources_init("C64DTV");
    // Installed before the resources exist, so that a joystick device number is checked by the
    // fake from the start and no real hardware is opened.
    joystick_set_input_hooks(&fake_platform);
    ASSERT_EQ(joystick_resources_init(), 0);
    ASSERT_EQ(event_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    // Static because only its address is handed over; the table must outlive this call.
    static const event_machine_hooks_t machine = {
        .write_snapshot = test_write_snapshot,
        .read_snapshot = test_read_snapshot,
        .trigger_reset = nullptr,
        .get_cycles_per_second = machine_get_cycles_per_second,
        .trigger_trap = interrupt_maincpu_trigger_trap,
    };
    event_set_machine_hooks(&machine);
    // Takes the alarm context and the clock guard by value, so both must have been created above.
    event_init(&maincpu_clk, maincpu_alarm_context, maincpu_clk_guard);
    ASSERT_EQ(joystick_init(), 0);
}

void run_until(uint32_t target) { run_alarms_until(target); }

// Lets every pending latch happen.
void settle(void)
{
    // The longest latch delay is 16383 clocks, so a change made now has reached the port by then.
    run_until(maincpu_clk + 16384);
}

class JoystickTest : public ::testing::Test {
protected:
    // Must stay above dir: members are initialised in declaration order, and dir asks scratch for
    // its path.
    temp_dir scratch;
    fs::path dir = scratch.path();

    void SetUp() override
    {
        setup_once();
        maincpu_clk = 1000;
        // The latch delay is drawn from the keyboard's random generator, so a fixed seed makes
        // every test see the same delays.
        keyboard_random_seed(7);
        joystick_clear_all();
        joystick_keyset_pressed_clear();
        settle();
    }
};

TEST_F(JoystickTest, DirectionsAndFireCombine)
{
    // Bits are 1 up, 2 down, 4 left, 8 right and 0x10 fire. A new direction clears its opposite:
    // with 0x12 held, adding 0x05 drops down (0x02), keeps fire and gives 0x15.
    struct case_t {
        uint8_t before, bits, after;
    } cases[] = {
        { 0x02, 0x01, 0x01 }, // up replaces down
        { 0x01, 0x02, 0x02 }, // down replaces up
        { 0x04, 0x08, 0x08 }, // right replaces left
        { 0x08, 0x04, 0x04 },
        { 0x02, 0x10, 0x12 }, // fire clears nothing
        { 0x12, 0x05, 0x15 }, // up-left: down goes, fire stays
        { 0x09, 0x06, 0x06 }, // down-left replaces up-right
        { 0x00, 0x0a, 0x0a },
    };
    for (const auto &c : cases) {
        joystick_set_value_absolute(1, c.before);
        joystick_set_value_or(1, c.bits);
        EXPECT_EQ(joystick_pending_values()[1], c.after) << (int)c.before << " | " << (int)c.bits;
        // Element 0 holds the number of the port changed last; elements 1 and 2 hold the port
        // values.
        EXPECT_EQ(joystick_pending_values()[0], 1);
    }
    // The last row left 0x0a, which has no fire bit, so masking with 0xef leaves it as it is.
    joystick_set_value_and(1, (uint8_t)~0x10);
    EXPECT_EQ(joystick_pending_values()[1], 0x0a);
    joystick_set_value_or(2, 0x10);
    EXPECT_EQ(joystick_pending_values()[0], 2);
    EXPECT_EQ(joystick_pending_values()[2], 0x10);

    // Ports other than 1 and 2 are ignored.
    joystick_set_value_absolute(3, 0xff);
    joystick_set_value_or(0, 0x10);
    // Still 2: an ignored port does not even show up as the port changed last.
    EXPECT_EQ(joystick_pending_values()[0], 2);
    settle();
    EXPECT_EQ(joystick_value[1], 0x0a);
    EXPECT_EQ(joystick_value[2], 0x10);
    EXPECT_EQ(joystick_port_value(3), 0);
}

TEST_F(JoystickTest, AChangeReachesThePortOnlyAfterTheLatchDelay)
{
    std::vector<uint32_t> delays;
    for (int round = 0; round < 2; round++) {
        // Both rounds start from the same seed. The first notes its three delays and the second
        // must meet them again in the same order.
        keyboard_random_seed(99);
        for (int i = 0; i < 3; i++) {
            const uint32_t start = maincpu_clk;
            // Gives 0x10, 0x11, 0x10. The port is back at 0 before each pass, so the value is a
            // real change and a latch gets scheduled.
            const uint8_t v = (uint8_t)(0x10 | (i & 1));
            joystick_set_value_absolute(2, v);
            // Reads the latch clock from the alarm queue. This works only while no other alarm is
            // pending, which the last check of this test confirms.
            const CLOCK due = alarm_context_next_pending_clk(maincpu_alarm_context);
            ASSERT_GE(due, start);
            ASSERT_LE(due - start, 16383u);
            EXPECT_NE(joystick_value[2], v);
            // A delay of 0 is allowed; then due - 1 would lie before the current clock.
            if (due > start) {
                run_until(due - 1);
                EXPECT_NE(joystick_value[2], v);
            }
            run_until(due);
            EXPECT_EQ(joystick_value[2], v);
            EXPECT_EQ(joystick_value[0], 2);
            if (round == 0) {
                delays.push_back(due - start);
            } else {
                EXPECT_EQ(due - start, delays[(size_t)i]);
            }
            joystick_set_value_absolute(2, 0);
            settle();
        }
    }
    // The value the pending byte already holds schedules nothing.
    joystick_set_value_absolute(1, 0);
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), CLOCK_MAX);
}

TEST_F(JoystickTest, KeySetsDriveThePortAndDiagonalsKeepHeldDirections)
{
    // The order is that of the key set positions, so position i gets key number 10 + i, from Fire
    // at 10 to NorthEast at 18.
    const char *names[] = { "Fire", "SouthWest", "South", "SouthEast", "West", "East",
                            "NorthWest", "North", "NorthEast" };
    for (int i = 0; i < JOYSTICK_KEYSET_KEYS; i++) {
        ASSERT_EQ(resources_set_int((std::string("KeySet1") + names[i]).c_str(), 10 + i), 0);
        EXPECT_EQ(joystick_keyset_key(1, i), 10 + i);
    }
    const int FIRE = 10, SW = 11, S = 12, SE = 13, W = 14, N = 17, NE = 18;

    // Releasing a diagonal keeps a direction whose own key is still down, but releasing a straight
    // key drops its bit even under a held diagonal. A replaced direction does not return: W gives
    // 0x14 with fire, SE turns that into 0x1a, and after fire and SE are released the value is 0
    // although W is still down.
    struct step_t {
        int key;       // negative: released
        uint8_t value; // port 2 afterwards
    } steps[] = {
        { S, 0x02 },  { SW, 0x06 }, { -SW, 0x02 }, // south still held: down stays
        { SW, 0x06 }, { -S, 0x04 }, { -SW, 0x00 }, // south released while south-west held
        { NE, 0x09 }, { N, 0x09 },  { -NE, 0x01 },  { -N, 0x00 },
        { FIRE, 0x10 }, { W, 0x14 }, { SE, 0x1a }, { -FIRE, 0x0a }, { -SE, 0x00 },
    };
    for (const auto &s : steps) {
        const int r = s.key > 0 ? joystick_check_set(s.key, 1, 2) : joystick_check_clr(-s.key, 1, 2);
        EXPECT_EQ(r, 1);
        // The pending value changes at once, so no step has to wait for the latch.
        EXPECT_EQ(joystick_pending_values()[2], s.value) << "key " << s.key;
    }
    // W was never released in the table; this keeps it from counting as held later on.
    joystick_check_clr(W, 1, 2);

    // Keys of no set, and set 0's defaults (right Ctrl and the numeric keypad).
    EXPECT_EQ(joystick_check_set(99, 1, 2), 0);
    EXPECT_EQ(joystick_check_clr(99, 1, 2), 0);
    // Key 10 is fire in set 1, but there is no set 3 to find it in.
    EXPECT_EQ(joystick_check_set(10, 3, 2), 0);
    const int defaults[] = { 100, 79, 80, 81, 75, 77, 71, 72, 73 };
    for (int i = 0; i < JOYSTICK_KEYSET_KEYS; i++) {
        EXPECT_EQ(joystick_keyset_key(0, i), defaults[i]);
    }
    // Unset positions of key set 2 hold 0: key number 0 (no key) never matches them.
    EXPECT_EQ(joystick_check_set(0, 2, 1), 0);
    EXPECT_EQ(joystick_pending_values()[1], 0);
}

TEST_F(JoystickTest, PortDevicesRouteHostJoysticks)
{
    ASSERT_EQ(resources_set_int("JoyDevice1", 4), 0);
    ASSERT_EQ(resources_set_int("JoyDevice2", 5), 0);
    EXPECT_EQ(joystick_port_device(1), 4);
    joystick_host_device_value(4, 0x11);
    // Device 6 is assigned to neither port, so its value goes nowhere.
    joystick_host_device_value(6, 0x02);
    EXPECT_EQ(joystick_pending_values()[1], 0x11);
    EXPECT_EQ(joystick_pending_values()[2], 0x00);
    joystick_host_device_value(5, 0x04);
    EXPECT_EQ(joystick_pending_values()[2], 0x04);

    // Refused: negative values and devices the platform cannot open.
    EXPECT_EQ(resources_set_int("JoyDevice1", -1), -1);
    refuse_device = 9;
    EXPECT_EQ(resources_set_int("JoyDevice1", 9), -1);
    refuse_device = -1;
    // A refused assignment leaves the previous device in place.
    EXPECT_EQ(joystick_port_device(1), 4);
    // Resources get their defaults only once per run, so the test has to undo its own settings.
    resources_set_int("JoyDevice1", 0);
    resources_set_int("JoyDevice2", 0);
}

TEST_F(JoystickTest, RecordedChangesPlayBackAtTheirClocksAndHostInputIsIgnored)
{
    ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
    ASSERT_EQ(resources_set_int("EventStartMode", 0), 0);
    ASSERT_EQ(event_record_start(), 0);
    // Starting and stopping only queue a trap. No CPU loop runs here to take it, so the test runs
    // it by hand, and recording is active only afterwards.
    interrupt_do_trap(maincpu_int_status, 0);
    ASSERT_EQ(event_record_active(), 1);

    // The latch clock: the first clock at which the port shows the change.
    auto latch_clock = [](uint8_t port, uint8_t v) {
        for (uint32_t end = maincpu_clk + 16384; maincpu_clk < end;) {
            run_until(maincpu_clk + 1);
            if (joystick_value[port] == v) {
                return maincpu_clk;
            }
        }
        return (uint32_t)0;
    };
    joystick_set_value_absolute(1, 0x10);
    const uint32_t first = latch_clock(1, 0x10);
    ASSERT_NE(first, 0u);
    joystick_set_value_absolute(2, 0x01);
    const uint32_t second = latch_clock(2, 0x01);
    ASSERT_NE(second, 0u);
    settle();
    ASSERT_EQ(event_record_stop(), 0);
    interrupt_do_trap(maincpu_int_status, 0);

    // Empties the ports, so that values seen from here on can come only from the recording.
    joystick_clear_all();
    ASSERT_EQ(event_playback_start(), 0);
    interrupt_do_trap(maincpu_int_status, 0);
    ASSERT_EQ(event_playback_active(), 1);

    joystick_set_value_absolute(1, 0x08); // ignored while playing
    joystick_set_value_or(1, 0x08);
    joystick_set_value_and(1, 0);
    EXPECT_EQ(joystick_pending_values()[1], 0);

    // One clock early the port must still be empty: playback applies a change at its recorded
    // clock, with no second random delay.
    run_until(first - 1);
    EXPECT_EQ(joystick_value[1], 0);
    run_until(first);
    EXPECT_EQ(joystick_value[1], 0x10);
    run_until(second - 1);
    EXPECT_EQ(joystick_value[2], 0);
    run_until(second);
    EXPECT_EQ(joystick_value[2], 0x01);
    // While playback is active, host input is dropped, which would upset the tests that follow.
    event_playback_stop();
}

TEST_F(JoystickTest, TheSnapshotModuleCarriesTheValues)
{
    // Same layout as joystick_value: the port changed last, then the values of ports 1 and 2.
    const uint8_t v[3] = { 2, 0x11, 0x06 };
    joystick_event_playback((void *)v); // applied at once
    EXPECT_EQ(joystick_value[1], 0x11);

    fs::path p = dir / "j.ksf";
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    ASSERT_EQ(joystick_snapshot_write_module(s), 0);
    snapshot_close(s);
    // A snapshot without a joystick module. Reading it counts as success and changes nothing.
    fs::path empty = dir / "empty.ksf";
    snapshot_close(snapshot_create(empty.c_str(), 1, 0, "C64DTV"));
    fs::path short_file = dir / "short.ksf";
    s = snapshot_create(short_file.c_str(), 1, 0, "C64DTV");
    // A module that ends after one byte, too short for the three values, so reading it must fail.
    snapshot_module_t *m = snapshot_module_create(s, "JOYSTICK", 2, 5);
    snapshot_module_write_byte(m, 1);
    snapshot_module_close(m);
    snapshot_close(s);

    joystick_clear_all();
    uint8_t major, minor;
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(joystick_value[0], 2);
    EXPECT_EQ(joystick_value[1], 0x11);
    EXPECT_EQ(joystick_value[2], 0x06);

    s = snapshot_open(empty.c_str(), &major, &minor, "C64DTV");
    EXPECT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    s = snapshot_open(short_file.c_str(), &major, &minor, "C64DTV");
    EXPECT_EQ(joystick_snapshot_read_module(s), -1);
    snapshot_close(s);
    // Neither the missing module nor the failed read disturbed the value restored from the first
    // file.
    EXPECT_EQ(joystick_value[1], 0x11);
}

} // namespace
