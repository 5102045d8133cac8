// The create dispatcher for disk and tape images.
#include "media/diskimage/cbmimage.h"

#include "media/diskimage/diskimage.h"
#include "media/tape/tape.h"

int cbmimage_create_image(const char *name, unsigned int type)
{
    if (type == DISK_IMAGE_TYPE_TAP) {
        return tape_image_create(name);
    }
    return disk_image_create(name, type);
}
