// The two C64 joystick ports as three bytes (port changed last, port 1, port 2; bit 0 up,
// 1 down, 2 left, 3 right, 4 fire). Host joysticks and three key sets change a pending copy,
// which the alarm "Joystick" latches a random 0-16383 cycles later and records as an event.
#pragma once

#include <cstdint>

struct snapshot_s;

#define JOYSTICK_NUM 2
#define JOYSTICK_KEYSET_NUM 3
#define JOYSTICK_KEYSET_KEYS 9

// Positions of a key set.
enum joystick_keyset_position_t {
    KEYSET_FIRE = 0,
    KEYSET_SW,
    KEYSET_S,
    KEYSET_SE,
    KEYSET_W,
    KEYSET_E,
    KEYSET_NW,
    KEYSET_N,
    KEYSET_NE,
};

// The latched values: [0] the port changed last (0 when all), [1] port 1, [2] port 2.
extern uint8_t joystick_value[JOYSTICK_NUM + 1];
inline uint8_t joystick_port_value(int port) { return (port == 1 || port == 2) ? joystick_value[port] : 0; }

// ---- Changes (ports 1 and 2; others are ignored) --------------------------------------
void joystick_set_value_absolute(unsigned int port, uint8_t value);
void joystick_set_value_or(unsigned int port, uint8_t bits);
void joystick_set_value_and(unsigned int port, uint8_t mask);
void joystick_clear_all(void);
// The pending values, for tests and the user interface.
const uint8_t *joystick_pending_values(void);

// ---- Key sets -------------------------------------------------------------------------
// 1 when the key belongs to key set 0-2 (and drives the port), else 0.
int joystick_check_set(int key, int keyset, unsigned int port);
int joystick_check_clr(int key, int keyset, unsigned int port);
void joystick_keyset_pressed_clear(void);
// The key code at a position of a key set (0 when none).
int joystick_keyset_key(int keyset, int position);

// ---- Input devices of the ports (settings JoyDevice1, JoyDevice2) ---------------------
// 0 none, 1-3 key set 0-2, 4 and above a host joystick (device number value - 4).
int joystick_port_device(int port);
// A host joystick's state: every port whose device is this one (JoyDevice value, 4 or
// above) takes the value.
void joystick_host_device_value(int device, uint8_t value);

// ---- Events and netplay ---------------------------------------------------------------
void joystick_event_playback(void *data);     // event 3: the 3 value bytes
void joystick_event_netplay(void *data);      // event 3 from the peer
void joystick_set_netplay_delay(int value);   // event 13
// Registers the players of the joystick's event types (3, 13); joystick_init does it.
void joystick_register_event_players(void);

// ---- The platform's joystick side -----------------------------------------------------
// Any slot may be empty. device_select is asked before a port's device changes and may
// refuse (-1) a device it cannot open; default_joykeys fills key set 0.
struct joystick_input_hooks_t {
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
    int (*init)(void);
    void (*close)(void);
    int (*device_select)(int port, int device);
    void (*default_joykeys)(int keys[JOYSTICK_KEYSET_KEYS]);
};
void joystick_set_input_hooks(const joystick_input_hooks_t *hooks); // NULL: none

// ---- Lifecycle and snapshot -----------------------------------------------------------
int joystick_resources_init(void);
int joystick_cmdline_options_init(void);   // the platform's joystick options, if any
int joystick_init(void);
void joystick_shutdown(void);
int joystick_snapshot_write_module(struct snapshot_s *s);
int joystick_snapshot_read_module(struct snapshot_s *s);
