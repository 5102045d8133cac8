// A disk image turned into the GCR tracks of a true drive. Until the GCR disk attach is
// built, no image reaches a true drive: a unit has the empty store start-up made.
#pragma once

#include "drive/drive.h"

void driveimage_init(void);  // the "DriveImage" log
// The 1541 track lengths and speed zones of an empty store.
void driveimage_init_track_sizes(drive_t *drive);
// 0 when the unit's true drive takes the image, else -1.
int driveimage_attach(struct disk_image_s *image, unsigned int unit);
