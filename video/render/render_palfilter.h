// Shared pieces of the PAL filter renderers: filling a line buffer of (Y, U, V) entries and
// turning an entry pair into gamma-table indexes.
#pragma once

#include <cstdint>

#include "video/video_canvas.h"

// Fills entries 0 to count - 1 from the source line; p points two pixels left of the first
// pixel, so entry k covers the pixels a, b, c, d = p[k] to p[k + 3]. Without luminance
// (priming the previous line) Y is 0.
static inline void render_palfilter_fill_line(const video_render_color_tables_t *t,
                                              const uint8_t *p, int32_t *line,
                                              unsigned int count, int with_luma)
{
    for (unsigned int k = 0; k < count; k++, p++, line += 3) {
        const unsigned int a = p[0], b = p[1], c = p[2], d = p[3];
        line[0] = with_luma ? ((t->ytablel[c] + t->ytableh[b] + t->ytableh[d]) >> 8) : 0;
        line[1] = t->cbtable[a] + t->cbtable[b] + t->cbtable[c] + t->cbtable[d];
        line[2] = t->crtable[a] + t->crtable[b] + t->crtable[c] + t->crtable[d];
    }
}

struct render_palfilter_rgb_t {
    int r;
    int g;
    int b;
};

// The gamma-table indexes of entry k of the current line with the previous line.
static inline render_palfilter_rgb_t render_palfilter_index(const int32_t *prev,
                                                            const int32_t *cur)
{
    const int32_t y = cur[0];
    const int32_t u = (prev[1] + cur[1]) >> 3;
    const int32_t v = (prev[2] + cur[2]) >> 3;
    render_palfilter_rgb_t i;
    i.r = ((y + v) >> 8) + 256;
    i.g = ((256 * y - 50 * u - 130 * v) >> 16) + 256;
    i.b = ((y + u) >> 8) + 256;
    return i;
}
