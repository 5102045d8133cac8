// The user interface as the emulation sees it: report boxes and questions, the speed and
// status displays, the per-frame event dispatch, and the user interface's lifecycle.
#pragma once

#include <cstdint>

// Lifecycle and settings.
int ui_resources_init(void);
void ui_resources_shutdown(void);
int ui_cmdline_options_init(void);
int ui_init(void);
int ui_init_finish(void);
int ui_init_complete_hook(void);
void ui_c64dtv_init(void);
void ui_c64dtv_shutdown(void);
void ui_statusbar_free_brushes(void);
void ui_update_menus(void);
int ui_get_vblank_sync(void);                          // the VBLANKSync setting

// Boxes. All texts are formatted printf-style.
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_error_string(const char *text);
void ui_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
int ui_ask_extend_image(void);                         // 1 for Yes, else 0

// Answers of the CPU JAM box.
enum ui_jam_action_t {
    UI_JAM_RESET = 1,
    UI_JAM_MONITOR = 2,
    UI_JAM_NONE = 3,
};
int ui_jam_dialog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Displays.
void ui_display_speed(float percent, float framerate, int warp_flag);
void ui_display_statustext(const char *text, int fade);
void ui_display_joyport(uint8_t *joyport);
void ui_display_recording(int recording_status);
void ui_display_playback(int playback_status, const char *version);
void ui_display_event_time(unsigned int current, unsigned int total);

// Once per frame: let every pending host event run.
void ui_dispatch_events(void);
