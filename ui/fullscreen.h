// Fullscreen: the emulation window covers a display in a mode the user chose (the devices
// and modes are the host's displays and their mode lists, read once at start-up); it is
// left for a while around dialogs, boxes and the monitor with a nesting count; and the
// fullscreen page of the video settings offers only what the mode list allows. In
// fullscreen the window has no menu bar and no status bar, and the picture keeps its size,
// centred with black around it.
#pragma once

#include <vector>

struct host_window_t;
struct dialog_template_t;

struct fullscreen_device_t {
    int primary;              // the host's first display
    char description[128];
};
struct fullscreen_mode_t {
    int device;
    int width, height, bitdepth, refreshrate;
};

void fullscreen_enumerate_devices(void);
void fullscreen_free_lists(void);
const std::vector<fullscreen_device_t> &fullscreen_devices(void);
const std::vector<fullscreen_mode_t> &fullscreen_modes(void);

int fullscreen_is_enabled(void);                 // FullscreenEnabled
int fullscreen_is_active(void);                  // the window covers the display now
int fullscreen_suspend_count(void);
void fullscreen_get_mode_settings(int *width, int *height, int *bitdepth, int *refreshrate);
int fullscreen_device_index(void);               // FullscreenDevice, 0 beyond the list
// 0, or -1 when the display refuses the mode: the window stays as it was and says so.
int fullscreen_enter(host_window_t *window);
void fullscreen_leave(host_window_t *window);
void fullscreen_toggle(host_window_t *window);
void fullscreen_suspend(host_window_t *window);
void fullscreen_resume(host_window_t *window);  // never below a count of 0
void fullscreen_suspend_for_dialog(host_window_t *window);
void fullscreen_resume_after_dialog(host_window_t *window);

// The page (dialog 244), for the video settings sheet.
extern const dialog_template_t fullscreen_page;
