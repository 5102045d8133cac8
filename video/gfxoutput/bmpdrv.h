// The BMP screenshot driver ("BMP"): Windows bitmaps, uncompressed and bottom-up. The
// printers write their pages through it.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;
struct video_canvas_t;

void bmpdrv_init(void);  // registers the driver
int bmpdrv_open(screenshot_t *screenshot, const char *filename);
int bmpdrv_write(screenshot_t *screenshot);
int bmpdrv_close(screenshot_t *screenshot);
int bmpdrv_save(screenshot_t *screenshot, const char *filename);
int bmpdrv_save_framebuffer(const char *filename, video_canvas_t *canvas);
