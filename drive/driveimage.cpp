// Stand-in for the GCR disk attach: the log is opened and every image is refused.
#include "drive/driveimage.h"

#include "framework/log.h"

namespace {
log_t driveimage_log = LOG_ERR;
}

void driveimage_init(void)
{
    if (driveimage_log == LOG_ERR) {
        driveimage_log = log_open("DriveImage");
    }
}

void driveimage_init_track_sizes(drive_t *drive)
{
    (void)drive;
}

int driveimage_attach(struct disk_image_s *image, unsigned int unit)
{
    (void)image;
    (void)unit;
    return -1;
}
