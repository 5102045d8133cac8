// The PNG screenshot driver ("PNG"), through libpng: 8-bit red, green, blue and alpha.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;
struct video_canvas_t;

void pngdrv_init(void);  // registers the driver
int pngdrv_open(screenshot_t *screenshot, const char *filename);
int pngdrv_write(screenshot_t *screenshot);
int pngdrv_close(screenshot_t *screenshot);
int pngdrv_save(screenshot_t *screenshot, const char *filename);
int pngdrv_save_framebuffer(const char *filename, video_canvas_t *canvas);
