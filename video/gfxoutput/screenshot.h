// The screenshot front end: saves a canvas's picture with a named graphics output driver,
// runs the one movie recording (started by a save, fed once per frame, stopped on request),
// and saves the rendered frame buffer with PAL emulation when SavePalemu is on.
#pragma once

#include "video/gfxoutput/gfxoutput.h"

struct raster_t;
struct video_canvas_t;

int screenshot_init(void);  // opens the "Screenshot" log
int screenshot_resources_init(void);  // SavePalemu
int screenshot_cmdline_options_init(void);  // -palemuscreenshot, +palemuscreenshot
void screenshot_shutdown(void);  // frees the names kept for a restart

// 0, or -1 after a message.
int screenshot_save(const char *drvname, const char *filename, video_canvas_t *canvas);
int screenshot_record(void);  // once per frame
int screenshot_stop_recording(void);
int screenshot_is_recording(void);
void screenshot_prepare_reopen(void);
void screenshot_try_reopen(void);

// How a canvas's picture is filled in: the machine's screenshot operation (0, or -1 when the
// canvas is not the machine's), machine_screenshot unless replaced. Without one every save
// fails with "Retrieving screen geometry failed.".
typedef int (*screenshot_machine_func_t)(screenshot_t *screenshot, video_canvas_t *canvas);
struct screenshot_machine_hooks_t {
    screenshot_machine_func_t machine_screenshot;
};
void screenshot_set_machine_hooks(const screenshot_machine_hooks_t *hooks);  // kept, not copied; NULL: none

// raster_screenshot.cpp: fills the picture fields of a screenshot from a raster.
void raster_screenshot(raster_t *raster, screenshot_t *screenshot);
