// The UI contract: what machine code, the framework, video and the system layer
// may ask of the user interface (error and message boxes, the JAM question, the status
// displays, the menu refresh, the frame's event dispatch). It is the only UI header code below
// ui/ includes. Calls go through one record that the user interface fills at start-up
// (ui_install_contract, ui/ui.h); before that, and in programs without one, boxes
// only log their text and the rest does nothing.
#pragma once

#include <cstdint>

struct host_window_t;

// ---- Boxes. All texts are formatted printf-style -------------------------------------------
// An error box; afterwards the frame timing restarts its speed evaluation.
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_error_string(const char *text);             // the box alone
void ui_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Answers of the CPU JAM box.
enum ui_jam_action_t {
    UI_JAM_RESET = 1,
    UI_JAM_MONITOR = 2,
    UI_JAM_NONE = 3,
};
int ui_jam_dialog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Whether a disk image may grow to 40 tracks for the tracks a drive wrote beyond its end:
// 1 for Yes, 0 for No (also without a user interface).
int ui_ask_extend_image(void);

// ---- Status displays ---------------------------------------------------------------------
void ui_display_speed(float percent, float framerate, int warp_flag);
void ui_display_statustext(const char *text, int fade);
void ui_display_joyport(uint8_t *joyport);
void ui_display_recording(int recording_status);
void ui_display_playback(int playback_status, const char *version);
void ui_display_event_time(unsigned int current, unsigned int total);
void ui_update_menus(void);
// The drives shown (bit n: drive n, unit 8 + n) with their LED colours (0 red, 1 green);
// the track (a half-track number) and LED brightness (0 to 1000) of drive 0-3; the image in
// a drive (NULL or "": detached).
void ui_enable_drive_status(int enabled_mask, const int *led_colors);
void ui_display_drive_track(unsigned int drive, unsigned int base_unit, unsigned int half_track);
void ui_display_drive_led(int drive, unsigned int brightness);
void ui_display_drive_current_image(unsigned int drive, const char *image);
// The datasette: a tape attached (0/1), the motor (0/1), the control (0 stop, 1 play,
// 2 forward, 3 rewind, 4 record), the counter, the image (NULL: detached).
void ui_set_tape_status(int tape_status);
void ui_display_tape_motor_status(int motor);
void ui_display_tape_control_status(int control);
void ui_display_tape_counter(int counter);
void ui_display_tape_current_image(const char *image);
// The SoundVolume setting's new value (0 to 100).
void ui_display_volume(int volume);

// ---- The machine's windows and the frame -------------------------------------------------
void ui_c64dtv_init(void);                           // the machine's own window parts
void ui_c64dtv_shutdown(void);
void ui_dispatch_events(void);                       // once per frame
// Ends the program on a request from outside (a termination signal): no question and no
// box; the settings are saved when SaveResourcesOnExit is set. Without a user interface
// the program ends at once.
void ui_end_on_request(int status);
int ui_get_vblank_sync(void);                        // the VBLANKSync setting
host_window_t *ui_active_window(void);               // NULL when none is active
int ui_mouse_active(void);                           // a window is active (mouse may be captured)

// ---- The record behind the calls ---------------------------------------------------------
// Box texts arrive formatted. Empty slots keep the behaviour without a user interface.
struct ui_contract_ui_hooks_t {
    void (*error)(const char *text);                 // ui_error
    void (*error_string)(const char *text);          // ui_error_string
    void (*message)(const char *text);
    int (*jam_dialog)(const char *text);             // a ui_jam_action_t
    int (*ask_extend_image)(void);                   // 1 Yes, 0 No
    void (*display_speed)(float percent, float framerate, int warp_flag);
    void (*display_statustext)(const char *text, int fade);
    void (*display_joyport)(uint8_t *joyport);
    void (*display_recording)(int recording_status);
    void (*display_playback)(int playback_status, const char *version);
    void (*display_event_time)(unsigned int current, unsigned int total);
    void (*update_menus)(void);
    void (*enable_drive_status)(int enabled_mask, const int *led_colors);
    void (*display_drive_track)(unsigned int drive, unsigned int base_unit, unsigned int half_track);
    void (*display_drive_led)(int drive, unsigned int brightness);
    void (*display_drive_current_image)(unsigned int drive, const char *image);
    void (*set_tape_status)(int tape_status);
    void (*display_tape_motor_status)(int motor);
    void (*display_tape_control_status)(int control);
    void (*display_tape_counter)(int counter);
    void (*display_tape_current_image)(const char *image);
    void (*display_volume)(int volume);
    void (*c64dtv_init)(void);
    void (*c64dtv_shutdown)(void);
    void (*dispatch_events)(void);
    void (*end_on_request)(int status);
    int (*get_vblank_sync)(void);
    host_window_t *(*active_window)(void);
    int (*mouse_active)(void);
};
// The record stays the caller's; NULL goes back to the behaviour without a user interface.
void ui_contract_set_ui_hooks(const ui_contract_ui_hooks_t *hooks);
