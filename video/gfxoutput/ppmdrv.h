// The PPM screenshot driver ("PPM"): the plain text "P3" form.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;
struct video_canvas_t;

void ppmdrv_init(void);  // registers the driver
int ppmdrv_open(screenshot_t *screenshot, const char *filename);
int ppmdrv_write(screenshot_t *screenshot);
int ppmdrv_close(screenshot_t *screenshot);
int ppmdrv_save(screenshot_t *screenshot, const char *filename);
int ppmdrv_save_framebuffer(const char *filename, video_canvas_t *canvas);
