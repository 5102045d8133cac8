// The PS/2 mouse on the DTV's userport: the mouse's end of the two-wire PS/2 protocol
// (clock on $DD01 bit 6, data on bit 7), stepped every 75 cycles by the alarm
// "PS2MOUSEAlarm". Also the host-mouse setting "Mouse" and the proportional-mouse pots.
#pragma once

#include <cstdint>

// Settings: ps2mouse (the mouse is on the userport) and Mouse (the host mouse is used).
extern int ps2mouse_enabled;
extern int mouse_enabled;

// ---- The wire, for the CIA2 glue ------------------------------------------------------
void ps2mouse_write_lines(uint8_t value);  // the byte the computer wrote to $DD01
uint8_t ps2mouse_read_lines(void);         // bit 6 clock, bit 7 data; the rest undefined

// ---- Buttons and pots -----------------------------------------------------------------
void mouse_button_left(int pressed);
void mouse_button_right(int pressed);
uint8_t mouse_get_x(void);                 // the pots of a proportional mouse: always 0
uint8_t mouse_get_y(void);

// ---- The host mouse -------------------------------------------------------------------
// get_x and get_y give the host position as an even value 0x00-0x7E (Y counted upwards),
// or 0xFF while Mouse is off; mouse_changed is called after Mouse changed. Empty slots:
// the mouse stands still.
struct ps2mouse_input_hooks_t {
    uint8_t (*get_x)(void);
    uint8_t (*get_y)(void);
    void (*mouse_changed)(void);
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
    void (*init)(void);
};
void ps2mouse_set_input_hooks(const ps2mouse_input_hooks_t *hooks); // NULL: none

// ---- Lifecycle ------------------------------------------------------------------------
void ps2mouse_init(void);
void ps2mouse_reset(void);
int ps2mouse_resources_init(void);
int ps2mouse_cmdline_options_init(void);

// ---- Protocol internals ---------------------------------------------------------------
int ps2mouse_queue_put(uint8_t value);     // 1, or 0 when full
int ps2mouse_queue_is_empty(void);
uint8_t ps2mouse_queue_get(void);
int ps2mouse_handle_command(uint8_t command);
int ps2mouse_set_enabled(int value, void *param);
int mouse_set_enabled(int value, void *param);
