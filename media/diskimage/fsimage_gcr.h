// G64 images: GCR tracks as a drive wrote them. The header gives the number of half-tracks
// H; a table of H track offsets follows at 12 and a table of H speed entries at 12 + 4 H.
// Only full tracks are read and written. Each operation takes an open image of type 100.
#pragma once

#include <cstdint>
#include <cstdio>

#include "media/diskimage/diskimage.h"

#define G64_HEADER_SIZE 12
#define G64_MIN_HALF_TRACKS 70
#define G64_MAX_HALF_TRACKS 84
#define G64_MIN_TRACK_SIZE 5000

void fsimage_gcr_init(void);

// Every full track into the image's track store (or, without one, only checked); the
// store changes only when the whole image reads. 0 or -1.
int fsimage_gcr_read_image(disk_image_t *image);
// One track from the file into a buffer of 7928 bytes; an empty track reads as 6250 bytes
// of $FF. 0 or -1.
int fsimage_gcr_read_track(disk_image_t *image, unsigned int track, uint8_t *gcr_data, unsigned int *gcr_track_size);
int fsimage_gcr_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector);
int fsimage_gcr_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector);
// One track record into the file (speed_zone: a track store's whole speed-zone array, or
// NULL). Refused, with nothing written, for a track outside the image, a length outside
// 5000-7928 and a track of mixed speed zones. 0 or -1.
int fsimage_gcr_write_track(disk_image_t *image, unsigned int track, unsigned int gcr_track_size,
                            const uint8_t *speed_zone, const uint8_t *gcr_track_start_ptr);

// Writes a blank formatted 42-track G64 (84 half-tracks) to an open file; 0 or -1, with
// the error on the given log.
int fsimage_gcr_create(FILE *fd, log_t log);
