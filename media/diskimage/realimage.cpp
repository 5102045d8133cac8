// A real drive on the host's serial cable as a disk image. Its sectors come from unit 8
// through the machine's forwarder; writing is not offered by the forwarder, so a write is
// refused rather than reported as done.
#include "media/diskimage/realimage.h"

#include "framework/log.h"

namespace {

constexpr unsigned int real_drive_unit = 8;

log_t realimage_log = LOG_ERR;

} // namespace

void realimage_init(void)
{
    if (realimage_log == LOG_ERR) {
        realimage_log = log_open("Real Image");
    }
}

int realimage_open(disk_image_t *image)
{
    (void)image;
    return 0;
}

int realimage_close(disk_image_t *image)
{
    (void)image;
    return 0;
}

int realimage_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector)
{
    (void)image;
    return disk_image_machine_hooks()->bus_lib_read_sector(real_drive_unit, track, sector, buf) < 0 ? -1 : 0;
}

int realimage_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    (void)image;
    (void)buf;
    (void)track;
    (void)sector;
    return -1;
}
