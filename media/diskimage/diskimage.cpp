// Stand-in until the disk-image layer is built: it registers nothing, as the real one does.
#include "media/diskimage/diskimage.h"

int disk_image_resources_init(void)
{
    return 0;
}

int disk_image_cmdline_options_init(void)
{
    return 0;
}

void disk_image_init(void)
{
}

void disk_image_shutdown(void)
{
}
