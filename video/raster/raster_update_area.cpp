// The area of the draw buffer that changed since the last shown frame.
#include "framework/lib.h"
#include "video/raster/raster.h"

// Keeps one bounding rectangle that grows to cover every area added; is_null marks it as empty.
raster_update_area_t *raster_update_area_new(void)
{
    auto *area =
        static_cast<raster_update_area_t *>(lib_calloc(1, sizeof(raster_update_area_t)));
    area->is_null = 1;
    return area;
}

void raster_update_area_free(raster_update_area_t *area)
{
    lib_free(area);
}

void raster_update_area_add(raster_update_area_t *area, unsigned int xs, unsigned int ys,
                            unsigned int xe, unsigned int ye)
{
    // The first area is copied as it is; compared with the zeros of a new record, xs and ys would
    // stay at 0.
    if (area->is_null) {
        area->xs = xs;
        area->ys = ys;
        area->xe = xe;
        area->ye = ye;
        area->is_null = 0;
        return;
    }
    // Joining 10 to 20 with 30 to 40 gives 10 to 40, gap included.
    if (xs < area->xs) {
        area->xs = xs;
    }
    if (xe > area->xe) {
        area->xe = xe;
    }
    if (ys < area->ys) {
        area->ys = ys;
    }
    if (ye > area->ye) {
        area->ye = ye;
    }
}
