// PAL-emulating 1x1 renderers: the mixed palette (current pixel with the one up and left) and
// the filter that blurs luminance and averages chrominance over four pixels and two lines.
#pragma once

#include <cstdint>

struct video_render_color_tables_t;

#define RENDER_PAL_1X1_ARGS                                                                \
    video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,              \
        unsigned int width, unsigned int height, unsigned int xs, unsigned int ys,         \
        unsigned int xt, unsigned int yt, unsigned int pitchs, unsigned int pitcht

#define RENDER_PAL_2X2_ARGS RENDER_PAL_1X1_ARGS, int doublescan

// The PAL filter handles at most this many source pixels per line.
enum { RENDER_PAL_MAX_WIDTH = 1019 };

void render_pal_1x1_8(RENDER_PAL_1X1_ARGS);
void render_pal_1x1_16(RENDER_PAL_1X1_ARGS);
void render_pal_1x1_24(RENDER_PAL_1X1_ARGS);
void render_pal_1x1_32(RENDER_PAL_1X1_ARGS);
void render_palfilter_1x1_16(RENDER_PAL_1X1_ARGS);
void render_palfilter_1x1_32(RENDER_PAL_1X1_ARGS);

// Index of the mixed palette for the current pixel and the one up and to the left. Values
// above 15 have no mixed entries; such a pixel shows its own colour.
static inline unsigned int render_pal_mix_index(uint8_t cur, uint8_t prev)
{
    return ((cur | prev) & 0xf0) ? cur : (unsigned int)(cur | (prev << 4));
}
