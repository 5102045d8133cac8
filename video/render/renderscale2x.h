// Scale2x renderers: the 2x2 picture with edges smoothed by the Scale2x rule.
#pragma once

#include <cstdint>

#include "video/render/render1x1.h"

struct video_render_color_tables_t;

void render_scale2x_8(RENDER_1X1_ARGS);
void render_scale2x_16(RENDER_1X1_ARGS);
void render_scale2x_24(RENDER_1X1_ARGS);
void render_scale2x_32(RENDER_1X1_ARGS);

// One target pixel of the source pixel E (centre) with neighbours B above, D left, F right and
// H below: half 0 or 1 from left to right, bottom 0 for the upper, 1 for the lower line.
static inline uint32_t scale2x_pixel(uint32_t b, uint32_t d, uint32_t e, uint32_t f, uint32_t h,
                                     int half, int bottom)
{
    if (!bottom) {
        if (!half) {
            return (d == b && b != f && d != h) ? d : e;
        }
        return (b == f && b != d && f != h) ? f : e;
    }
    if (!half) {
        return (d == h && d != b && h != f) ? d : e;
    }
    return (h == f && d != h && b != f) ? f : e;
}
