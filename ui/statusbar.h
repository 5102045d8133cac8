// The status bar at the bottom of every emulation window outside fullscreen: from left to
// right the message part, the tape and joystick part, one part per two shown drives with
// their tracks and LEDs, the event part while events are recorded or played back, and the
// volume slider. The modules report their state through the UI contract's reporters; the
// last values are kept here (also while there is no status bar, so a new one shows them at
// once) and every part is drawn from them as data the host paints (host_statusbar_t).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct host_window_t;
struct host_statusbar_t;

#define STATUSBAR_HEIGHT 40
#define STATUSBAR_TEXT_SIZE 2048    // the message buffer, its end included
#define STATUSBAR_DRAWN_TEXT_SIZE 1024

// ---- The bars (called by the window code) ----------------------------------------------
void statusbar_create(host_window_t *window);
void statusbar_destroy(void);                    // every bar; the height becomes 0
void statusbar_destroy_window(host_window_t *window);
int statusbar_height(void);                      // 0 while there is no bar
int statusbar_count(void);
void statusbar_set_text(const char *text);       // the message part; cut to the buffer
const char *statusbar_text(void);
void statusbar_resize(host_window_t *window);    // the window's width changed
void statusbar_set_volume(int volume);           // the slider shows 100 - volume
void statusbar_notify_volume(int position);      // the slider moved: SoundVolume = 100 - position
const host_statusbar_t *statusbar_of(host_window_t *window); // NULL when it has none

// ---- Reporters behind the UI contract ---------------------------------------------------
void statusbar_enable_drive_status(int enabled_mask, const int *led_colors);
void statusbar_display_drive_track(unsigned int drive, unsigned int base_unit, unsigned int half_track);
void statusbar_display_drive_led(int drive, unsigned int brightness);
void statusbar_display_drive_current_image(unsigned int drive, const char *image);
void statusbar_set_tape_status(int tape_status);
void statusbar_display_tape_motor_status(int motor);
void statusbar_display_tape_control_status(int control);
void statusbar_display_tape_counter(int counter);
void statusbar_display_tape_current_image(const char *image);
void statusbar_display_joyport(uint8_t *joyport);
void statusbar_display_recording(int recording_status);
void statusbar_display_playback(int playback_status, const char *version);
void statusbar_display_event_time(unsigned int current, unsigned int total);
void statusbar_display_volume(int volume);
void statusbar_reset(void);                      // forgets every reported value

// ---- The layout, as the bar of a window `width` pixels wide has it ----------------------
struct statusbar_layout_t {
    std::vector<int> rights;          // right edge of each part
    int drive_parts;                  // number of drive parts (from part 2 on)
    int event_part;                   // -1 without one
    int volume_part;
    std::vector<int> slots;           // drive numbers, two per drive part, -1 for an empty slot
    int drive_part[4];                // part of each drive, -1 when it is not shown
};
statusbar_layout_t statusbar_layout(int width);
// The text of the event part as it is drawn now ("" without one).
std::string statusbar_event_text(void);
