// The raster's options for one chip: -<chip>vcache and +<chip>vcache, then the chip's video
// options.
#pragma once

struct video_chip_cap_t;

int raster_cmdline_options_chip_init(const char *chipname, video_chip_cap_t *video_chip_cap);
