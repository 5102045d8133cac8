// A real drive on the host's serial cable as a disk image (device kind 1): there is no file
// to open, and sectors are read from unit 8 through the machine.
#pragma once

#include <cstdint>

#include "media/diskimage/diskimage.h"

void realimage_init(void);
int realimage_open(disk_image_t *image);
int realimage_close(disk_image_t *image);
int realimage_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector);
int realimage_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector);
