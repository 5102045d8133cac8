// The GIF screenshot driver ("GIF"), through giflib; absent when the build has no giflib.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;

void gifdrv_init(void);  // registers the driver
int gifdrv_open(screenshot_t *screenshot, const char *filename);
int gifdrv_write(screenshot_t *screenshot);
int gifdrv_close(screenshot_t *screenshot);
int gifdrv_save(screenshot_t *screenshot, const char *filename);
