// The PCX screenshot driver ("PCX"): version 5, 8 bits per pixel, run-length encoded.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;

void pcxdrv_init(void);  // registers the driver
int pcxdrv_open(screenshot_t *screenshot, const char *filename);
int pcxdrv_write(screenshot_t *screenshot);
int pcxdrv_close(screenshot_t *screenshot);
int pcxdrv_save(screenshot_t *screenshot, const char *filename);
