// A disk image turned into the GCR tracks of a true drive of the 1541 family: the track
// lengths of the speed zones, the attach that takes a D64, D67, D71 (its first side in a
// single-sided drive), X64 or G64 into the unit's track store (D81, D80 and D82 belong to
// other controllers, which the drive only notes for its disk-change sensor), and the detach
// that writes back and empties the store.
#pragma once

#include "drive/drive.h"

void driveimage_init(void);  // the "DriveImage" log
// The 1541 track lengths and speed zones of tracks 1-42.
void driveimage_init_track_sizes(drive_t *drive);
// The tracks of a sector image that lie on the surface of a drive of the type, from track 1:
// a single-sided drive reads the first side of a double-sided disk.
unsigned int driveimage_surface_tracks(const struct disk_image_s *image, unsigned int drive_type);
// 0 when the unit's (8-11) true drive takes the image, else -1. A refused image leaves the
// drive as it was.
int driveimage_attach(struct disk_image_s *image, unsigned int unit);
// 0, or -1 for a unit outside 8-11. Only the image the drive holds is let go of.
int driveimage_detach(struct disk_image_s *image, unsigned int unit);
