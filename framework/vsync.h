// Frame timing: once per emulated frame the machine's per-frame work, the speed display,
// the sound flush, pacing against real time and the frame-skip decision.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct clk_guard_s;
struct video_canvas_t;

typedef void (*vsync_hook_t)(void);

// Called by the video chip at the end of every frame: 1 when the next frame is skipped.
int vsync_end_frame(video_canvas_t *canvas, int skipped);

void vsync_init(vsync_hook_t hook);
void vsync_set_machine_parameter(double refresh_rate, long cycles);
double vsync_get_refresh_frequency(void);
void vsync_suspend_speed_eval(void);
int vsync_sync_reset(void);
int vsync_notify_sound_enabled(void);
void vsync_clk_overflow_callback(CLOCK amount, void *data);

// Settings Speed, RefreshRate, WarpMode and their options.
int vsync_resources_init(void);
int vsync_cmdline_options_init(void);
int vsync_set_relative_speed(int value, void *param);
int vsync_set_warp_mode(int value, void *param);
int vsync_set_refresh_rate(int value, void *param);
void vsync_set_timer_speed(int speed);

// The frame counter (every frame; a hard reset clears it).
extern int vsync_frame_counter;

// Where the frame timing reads time and waits, and the sound flush that measures the
// sound device's buffer (seconds, 0 without a device). The platform's functions and the
// sound sink's flush (below) by default; tests put their own clock here. Empty slots fall back to
// the defaults. Ticks are 64-bit: no stall wraps their difference.
struct vsync_clock_hooks_t {
    int64_t (*ticks)(void);
    int (*ticks_per_second)(void);
    void (*sleep)(int64_t ticks);
    int (*vblank_sync_enabled)(void);
    void (*vblank_wait)(video_canvas_t *canvas, float refresh_rate, int n);
    void (*vblank_sync_reset)(void);
    void (*display_speed)(double speed, double frame_rate, int warp_enabled);
    double (*sound_flush)(int relative_speed);
};
void vsync_set_clock_hooks(const vsync_clock_hooks_t *hooks); // NULL: the platform's

// What the frame timing reads of the machine, handed over by the machine before vsync_init:
// the main CPU clock, whose cycles the speed display counts, where its clock guard is (read
// by vsync_init; NULL, or a NULL guard: none), and the display refresh rate of the canvas a
// frame ends on (0: unknown; no reader: 0).
struct vsync_machine_hooks_t {
    CLOCK *clk;
    struct clk_guard_s *const *clk_guard;
    float (*canvas_refresh_rate)(video_canvas_t *canvas);
};
void vsync_set_machine_hooks(const vsync_machine_hooks_t *hooks); // copied; NULL: none

// Where the frame's sound goes: the sound core registers it. flush hands over the frame's
// samples and returns the seconds of sound left in the device (0: none); suspend stops the
// device while the emulation stalls; the speed and warp setters follow the settings Speed and
// WarpMode (a speed of 0 or below arrives as 0, no limit), and get their current values
// when the sink is registered. Empty slots do nothing.
struct vsync_sound_hooks_t {
    double (*flush)(int relative_speed);
    void (*suspend)(void);
    void (*set_relative_speed)(int value);
    void (*set_warp_mode)(int value);
};
void vsync_set_sound_hooks(const vsync_sound_hooks_t *hooks); // kept, not copied; NULL: none
