// The raster's options for one chip: -<chip>vcache and +<chip>vcache, then the chip's video
// options.
#include "video/raster/raster_cmdline_options.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/translate.h"
#include "video/video_resources.h"

// Registers the switches that set a chip's video cache resource to 1 or 0, then the chip's video
// options.
int raster_cmdline_options_chip_init(const char *chipname, video_chip_cap_t *video_chip_cap)
{
    // For a chipname of Chip the strings are -Chipvcache, +Chipvcache and ChipVideoCache.
    char *on = string_format("-%svcache", chipname);
    char *off = string_format("+%svcache", chipname);
    char *resource = string_format("%sVideoCache", chipname);
    const cmdline_option_t options[] = {
        {on, SET_RESOURCE, 0, nullptr, nullptr, resource, reinterpret_cast<resource_value_t>(1),
         0, IDCLS_ENABLE_THE_VIDEO_CACHE},
        {off, SET_RESOURCE, 0, nullptr, nullptr, resource, reinterpret_cast<resource_value_t>(0),
         0, IDCLS_DISABLE_THE_VIDEO_CACHE},
        CMDLINE_LIST_END,
    };
    const int rc = cmdline_register_options(options);
    // All three strings are freed before rc is tested, so the failure path has nothing left to
    // release.
    lib_free(on);
    lib_free(off);
    lib_free(resource);
    // After a failure the video options are not registered.
    if (rc < 0) {
        return -1;
    }
    return video_cmdline_options_chip_init(chipname, video_chip_cap);
}
