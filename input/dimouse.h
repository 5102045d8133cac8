// The host mouse for the emulated PS/2 mouse: movement and buttons from the host's events,
// taken once per frame while the mouse is captured, which it is while the Mouse setting is
// on and an emulation window is active.
#pragma once

#include <cstdint>

void dimouse_add_motion(int dx, int dy);     // from the host's events
void dimouse_set_button(int button, int pressed); // 1 left, 2 right
void dimouse_poll(void);
void dimouse_update_acquire(void);
void dimouse_mouse_changed(void);
uint8_t dimouse_get_x(void);                 // 0xFF while Mouse is off
uint8_t dimouse_get_y(void);
int dimouse_acquired(void);
void dimouse_reset(void);                    // forgets position, buttons and capture
