// The IFF screenshot driver ("IFF"): ILBM with eight bit planes, uncompressed.
#pragma once

struct screenshot_s;
typedef struct screenshot_s screenshot_t;

void iffdrv_init(void);  // registers the driver
int iffdrv_open(screenshot_t *screenshot, const char *filename);
int iffdrv_write(screenshot_t *screenshot);
int iffdrv_close(screenshot_t *screenshot);
int iffdrv_save(screenshot_t *screenshot, const char *filename);
