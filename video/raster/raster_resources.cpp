// The raster's settings and options for one chip.
#include "video/raster/raster_resources.h"

#include "framework/lib.h"
#include "framework/resources.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/video_resources.h"

// Ties the video cache setting of one chip to its raster. raster_resources_chip_init creates a
// record that links the two, registers the setting with that record as the callback parameter, and
// then creates the canvas and its video settings. A change arrives in raster_set_video_cache,
// where a negative value keeps the stored setting and merely applies it to the raster again.
int raster_set_video_cache(int val, void *param)
{
    auto *record = static_cast<raster_resource_chip_t *>(param);
    if (val >= 0) {
        record->video_cache_enabled = val;
    }
    raster_enable_cache(record->raster, record->video_cache_enabled);
    return 0;
}

int raster_resources_chip_init(const char *chipname, raster_t *raster,
                               video_chip_cap_t *video_chip_cap)
{
    auto *record =
        static_cast<raster_resource_chip_t *>(lib_calloc(1, sizeof(raster_resource_chip_t)));
    record->raster = raster;
    // Set before the registration, so the record can still be reached through the raster when this
    // function returns -1.
    raster->video_cache_record = record;

    char *name = string_format("%sVideoCache", chipname);
    const resource_int_t resources[] = {
        {name, 0, RESOURCE_EVENT_NONE, 0, &record->video_cache_enabled, raster_set_video_cache,
         record},
        RESOURCE_INT_LIST_END,
    };
    const int rc = resources_register_int(resources);
    lib_free(name);
    if (rc < 0) {
        return -1;
    }

    raster->canvas = video_canvas_init();
    return video_resources_chip_init(chipname, &raster->canvas, video_chip_cap);
}

void raster_resources_chip_shutdown(raster_t *raster)
{
    if (raster->canvas != nullptr) {
        video_resources_chip_shutdown(raster->canvas);
    }
    lib_free(raster->video_cache_record);
    raster->video_cache_record = nullptr;
}
