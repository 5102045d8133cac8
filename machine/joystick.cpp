// The C64 joystick ports: pending and latched values, the latch alarm with its random
// delay, the three key sets that let host keys drive a port, and the port devices.

#include "machine/joystick.h"

#include <cstdint>
#include <cstring>

#include "framework/alarm.h"
#include "framework/event.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "system/ui_contract.h"

// Input changes first go into a pending latch and reach joystick_value, the values the machine
// sees, only when they are latched. Locally an alarm does this after a random delay and records an
// event. In netplay the change is sent as events instead, and the event coming back sets the
// alarm. Key sets and host devices feed the same setters, which ignore input during event
// playback. Before joystick_init has created the alarm, local changes are latched at once.
uint8_t joystick_value[JOYSTICK_NUM + 1] = { 0, 0, 0 };

namespace {

// Pending values. Index 0 holds the port changed last and the other entries hold that port's bits,
// the same layout as joystick_value.
uint8_t latch[JOYSTICK_NUM + 1];
// Values from the last netplay event, kept apart from the local latch. A 0 at index 0 means that
// the event covers all ports.
uint8_t network_latch[JOYSTICK_NUM + 1];
// Null before joystick_init and after joystick_shutdown, so every use tests it.
alarm_t *joystick_alarm = nullptr;
int netplay_delay = 0;

// Host key codes by set and position, where 0 means no key. Set 0 is filled in joystick_init, sets
// 1 and 2 by the settings.
int keyset[JOYSTICK_KEYSET_NUM][JOYSTICK_KEYSET_KEYS];
// Keys now held down, which joystick_check_clr needs to release diagonals correctly.
int keyset_pressed[JOYSTICK_KEYSET_NUM][JOYSTICK_KEYSET_KEYS];

int joy_device[JOYSTICK_NUM] = { 0, 0 };

// Optional, as is each function in it, so both pointers are tested before a call.
const joystick_input_hooks_t *platform = nullptr;

// Direction bits of the key-set positions.
const uint8_t position_bits[JOYSTICK_KEYSET_KEYS] = { 16, 6, 2, 10, 4, 8, 5, 1, 9 };

// Bits that go away when bits are set: up and down, left and right exclude each other.
const uint8_t opposite_bits[16] = { 0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15 };

// The platform's default key set 0: right Ctrl and the numeric keypad.
const int default_joykeys[JOYSTICK_KEYSET_KEYS] = { 100, 79, 80, 81, 75, 77, 71, 72, 73 };

bool valid_port(unsigned int port)
{
    return port >= 1 && port <= JOYSTICK_NUM;
}

void joystick_latch_values(void)
{
    if (network_connected()) {
        // An event for port 2 changes only joystick_value[2], so it can't overwrite the other
        // player's port with old data. A port number out of range is ignored.
        const unsigned int p = network_latch[0];
        if (p == 0) {
            std::memcpy(joystick_value, network_latch, sizeof joystick_value);
        } else if (valid_port(p)) {
            joystick_value[p] = network_latch[p];
        }
    } else {
        std::memcpy(joystick_value, latch, sizeof joystick_value);
    }
    ui_display_joyport(joystick_value);
}

void joystick_latch_alarm(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    // The alarm is for one latch only, so it is removed before anything else happens.
    alarm_unset(joystick_alarm);
    joystick_latch_values();
    // Recorded after latching, so that playback repeats the values at the moment the machine saw
    // them.
    event_record(EVENT_JOYSTICK_VALUE, joystick_value, sizeof joystick_value);
}

void joystick_schedule_latch(void)
{
    // Nothing is latched here in netplay. The delay is sent before the values because
    // joystick_event_netplay uses the stored delay as soon as values arrive.
    if (network_connected()) {
        uint8_t delay[4];
        util_int_to_le_buf4(delay, (int)(keyboard_random() & KEYBOARD_LATCH_DELAY_MAX));
        network_event_record(EVENT_JOYSTICK_DELAY, delay, sizeof delay);
        network_event_record(EVENT_JOYSTICK_VALUE, latch, sizeof latch);
        return;
    }
    // ANDing with the maximum keeps the delay between 0 and that maximum.
    const CLOCK delay = keyboard_random() & KEYBOARD_LATCH_DELAY_MAX;
    if (joystick_alarm == nullptr) {
        joystick_latch_values();
        return;
    }
    alarm_set(joystick_alarm, maincpu_clk + delay);
}

// ---- Settings -------------------------------------------------------------------------

int set_keyset1(int value, void *param)
{
    // The setting's parameter pointer carries the position in the set as a plain integer, not an
    // address.
    keyset[1][(intptr_t)param] = value;
    return 0;
}

int set_keyset2(int value, void *param)
{
    keyset[2][(intptr_t)param] = value;
    return 0;
}

int set_joy_device(int value, void *param)
{
    const int port = (int)(intptr_t)param;
    if (value < 0) {
        return -1;
    }
    // The platform may refuse the device. It is asked before the value is stored, so a refusal
    // leaves the old device in place.
    if (platform != nullptr && platform->device_select != nullptr
        && platform->device_select(port, value) < 0) {
        return -1;
    }
    // Ports count from 1, the array from 0.
    joy_device[port - 1] = value;
    return 0;
}

// Token pasting builds the setting name and picks the setter, so KEYSET_RES(1, North, KEYSET_N)
// gives "KeySet1North" with set_keyset1.
#define KEYSET_RES(set, dir, pos)                                                          \
    { "KeySet" #set #dir, 0, RESOURCE_EVENT_NONE, 0, &keyset[set][pos], set_keyset##set, \
      (void *)(intptr_t)(pos) }

const resource_int_t keyset_resources[] = {
    KEYSET_RES(1, NorthWest, KEYSET_NW), KEYSET_RES(1, North, KEYSET_N),
    KEYSET_RES(1, NorthEast, KEYSET_NE), KEYSET_RES(1, East, KEYSET_E),
    KEYSET_RES(1, SouthEast, KEYSET_SE), KEYSET_RES(1, South, KEYSET_S),
    KEYSET_RES(1, SouthWest, KEYSET_SW), KEYSET_RES(1, West, KEYSET_W),
    KEYSET_RES(1, Fire, KEYSET_FIRE),
    KEYSET_RES(2, NorthWest, KEYSET_NW), KEYSET_RES(2, North, KEYSET_N),
    KEYSET_RES(2, NorthEast, KEYSET_NE), KEYSET_RES(2, East, KEYSET_E),
    KEYSET_RES(2, SouthEast, KEYSET_SE), KEYSET_RES(2, South, KEYSET_S),
    KEYSET_RES(2, SouthWest, KEYSET_SW), KEYSET_RES(2, West, KEYSET_W),
    KEYSET_RES(2, Fire, KEYSET_FIRE),
    RESOURCE_INT_LIST_END
};

const resource_int_t device_resources[] = {
    { "JoyDevice1", 0, RESOURCE_EVENT_NONE, 0, &joy_device[0], set_joy_device, (void *)1 },
    { "JoyDevice2", 0, RESOURCE_EVENT_NONE, 0, &joy_device[1], set_joy_device, (void *)2 },
    RESOURCE_INT_LIST_END
};

} // namespace

// ---- Changes ----------------------------------------------------------------------------

void joystick_set_value_absolute(unsigned int port, uint8_t value)
{
    // During playback only the recorded events may change the ports, otherwise live input would
    // make the run diverge.
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // An unchanged value causes no latch and no event.
    if (latch[port] != value) {
        latch[port] = value;
        latch[0] = (uint8_t)port;
        joystick_schedule_latch();
    }
}

void joystick_set_value_or(unsigned int port, uint8_t bits)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // Pressing one direction releases its opposite. With up (1) pending, adding down (2) looks up
    // 1 and gives (1 | 2) & ~1 = 2. Down-left (6) looks up 9 and so clears up and right. Fire (16)
    // is masked out of the index and clears nothing.
    latch[port] = (uint8_t)((latch[port] | bits) & ~opposite_bits[bits & 15]);
    latch[0] = (uint8_t)port;
    joystick_schedule_latch();
}

// Bits that are 0 in the mask are released; callers pass the complement of what they want to
// clear.
void joystick_set_value_and(unsigned int port, uint8_t mask)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    latch[port] &= mask;
    latch[0] = (uint8_t)port;
    joystick_schedule_latch();
}

void joystick_clear_all(void)
{
    std::memset(latch, 0, sizeof latch);
    // Takes effect at once, without the delay and without recording an event.
    joystick_latch_values();
}

const uint8_t *joystick_pending_values(void)
{
    // This is the live array, so its contents change with later input.
    return latch;
}

// ---- Key sets ---------------------------------------------------------------------------

int joystick_check_set(int key, int set, unsigned int port)
{
    // Unassigned positions hold 0, so key 0 must be refused or it would match one of them.
    if (set < 0 || set >= JOYSTICK_KEYSET_NUM || key <= 0) {
        return 0;
    }
    // Only the first position with this key is used, even if the key is assigned twice in the set.
    for (int i = 0; i < JOYSTICK_KEYSET_KEYS; i++) {
        if (keyset[set][i] == key) {
            joystick_set_value_or(port, position_bits[i]);
            keyset_pressed[set][i] = 1;
            return 1;
        }
    }
    return 0;
}

int joystick_check_clr(int key, int set, unsigned int port)
{
    if (set < 0 || set >= JOYSTICK_KEYSET_NUM || key <= 0) {
        return 0;
    }
    for (int i = 0; i < JOYSTICK_KEYSET_KEYS; i++) {
        if (keyset[set][i] != key) {
            continue;
        }
        // A diagonal shares its bits with two straight directions. Its release clears only the
        // bits whose straight key is not held: letting go of south-west while south is down clears
        // 4 (left) and keeps 2 (down).
        const int *held = keyset_pressed[set];
        uint8_t bits;
        switch (i) {
        case KEYSET_SW:
            bits = (uint8_t)((held[KEYSET_S] ? 0 : 2) | (held[KEYSET_W] ? 0 : 4));
            break;
        case KEYSET_SE:
            bits = (uint8_t)((held[KEYSET_S] ? 0 : 2) | (held[KEYSET_E] ? 0 : 8));
            break;
        case KEYSET_NW:
            bits = (uint8_t)((held[KEYSET_N] ? 0 : 1) | (held[KEYSET_W] ? 0 : 4));
            break;
        case KEYSET_NE:
            bits = (uint8_t)((held[KEYSET_N] ? 0 : 1) | (held[KEYSET_E] ? 0 : 8));
            break;
        default:
            // Straight directions and fire clear just their own bit.
            bits = position_bits[i];
            break;
        }
        joystick_set_value_and(port, (uint8_t)~bits);
        keyset_pressed[set][i] = 0;
        return 1;
    }
    return 0;
}

void joystick_keyset_pressed_clear(void)
{
    // Forgets which keys are held but leaves the pending port values as they are.
    std::memset(keyset_pressed, 0, sizeof keyset_pressed);
}

int joystick_keyset_key(int set, int position)
{
    if (set < 0 || set >= JOYSTICK_KEYSET_NUM || position < 0 || position >= JOYSTICK_KEYSET_KEYS) {
        return 0;
    }
    return keyset[set][position];
}

// ---- Devices ----------------------------------------------------------------------------

int joystick_port_device(int port)
{
    // A negative port becomes a huge unsigned number in the cast and fails the range test, giving
    // 0.
    return valid_port((unsigned int)port) ? joy_device[port - 1] : 0;
}

void joystick_host_device_value(int device, uint8_t value)
{
    // Device numbers below 4 are not fed through this path.
    if (device < 4) {
        return;
    }
    // All ports are checked, so one host device selected for both ports drives both.
    for (unsigned int port = 1; port <= JOYSTICK_NUM; port++) {
        if (joy_device[port - 1] == device) {
            joystick_set_value_absolute(port, value);
        }
    }
}

// ---- Events and netplay -----------------------------------------------------------------

void joystick_event_playback(void *data)
{
    // A recorded event already marks the time of latching, so its values skip the alarm and take
    // effect at once.
    std::memcpy(latch, data, sizeof latch);
    joystick_latch_values();
}

void joystick_event_netplay(void *data)
{
    std::memcpy(network_latch, data, sizeof network_latch);
    // The values wait in network_latch until the alarm fires. Without an alarm they stay there
    // unused.
    if (joystick_alarm != nullptr) {
        alarm_set(joystick_alarm, maincpu_clk + (CLOCK)netplay_delay);
    }
}

void joystick_set_netplay_delay(int value)
{
    // The value can come from another machine, so it is passed through the keyboard's bounding
    // function before use.
    netplay_delay = keyboard_latch_delay_bound(value, "joystick");
}

// ---- Platform ---------------------------------------------------------------------------

void joystick_set_input_hooks(const joystick_input_hooks_t *p)
{
    platform = p;
}

// ---- Lifecycle and snapshot ---------------------------------------------------------------

int joystick_resources_init(void)
{
    resources_register_int(keyset_resources);
    // The port devices must register before the platform's own settings are added; a failure here
    // returns -1 and skips those.
    if (resources_register_int(device_resources) < 0) {
        return -1;
    }
    if (platform != nullptr && platform->resources_init != nullptr) {
        return platform->resources_init();
    }
    return 0;
}

int joystick_cmdline_options_init(void)
{
    if (platform != nullptr && platform->cmdline_options_init != nullptr) {
        return platform->cmdline_options_init();
    }
    return 0;
}

static void play_value(uint32_t, void *data) { joystick_event_playback(data); }
static void netplay_value(uint32_t, void *data) { joystick_event_netplay(data); }
static void event_netplay_delay(uint32_t, void *data)
{
    joystick_set_netplay_delay(util_le_buf4_to_int(static_cast<const uint8_t *>(data)));
}

void joystick_register_event_players(void)
{
    // Three bytes cover the changed port and the values of two ports, which the handlers copy
    // without a length check of their own.
    static const event_player_t value = { .min_size = 3, .playback = play_value, .netplay = netplay_value };
    // There is no playback handler because the delay matters only in netplay.
    static const event_player_t delay = { .min_size = 4, .playback = nullptr, .netplay = event_netplay_delay };
    event_register_player(EVENT_JOYSTICK_VALUE, &value);
    event_register_player(EVENT_JOYSTICK_DELAY, &delay);
}

int joystick_init(void)
{
    joystick_register_event_players();
    joystick_alarm = alarm_new(maincpu_alarm_context, "Joystick", joystick_latch_alarm, nullptr);
    // Only key set 0 gets defaults here; sets 1 and 2 keep what the settings gave them.
    if (platform != nullptr && platform->default_joykeys != nullptr) {
        platform->default_joykeys(keyset[0]);
    } else {
        std::memcpy(keyset[0], default_joykeys, sizeof keyset[0]);
    }
    if (platform != nullptr && platform->init != nullptr) {
        return platform->init();
    }
    return 0;
}

void joystick_shutdown(void)
{
    if (platform != nullptr && platform->close != nullptr) {
        platform->close();
    }
    // Later changes then latch directly and don't touch an alarm that may be gone.
    joystick_alarm = nullptr;
}

int joystick_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, "JOYSTICK", 1, 0);
    if (m == nullptr) {
        return -1;
    }
    // Saves the values the machine sees; changes still waiting in the latch are not stored.
    if (snapshot_module_write_byte_array(m, joystick_value, sizeof joystick_value) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

int joystick_snapshot_read_module(snapshot_t *s)
{
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "JOYSTICK", &major, &minor);
    if (m == nullptr) {
        // A snapshot without this module is accepted, and the current values stay.
        return 0;
    }
    // Read into a local array first, so a failed read leaves joystick_value unchanged.
    uint8_t values[JOYSTICK_NUM + 1];
    if (snapshot_module_read_byte_array(m, values, sizeof values) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    std::memcpy(joystick_value, values, sizeof values);
    snapshot_module_close(m);
    return 0;
}
