// The raster's settings for one chip: <chip>VideoCache, then the chip's canvas and video
// settings.
#pragma once

struct raster_t;
struct video_chip_cap_t;

int raster_resources_chip_init(const char *chipname, raster_t *raster,
                               video_chip_cap_t *video_chip_cap);
void raster_resources_chip_shutdown(raster_t *raster);
int raster_set_video_cache(int val, void *param);
