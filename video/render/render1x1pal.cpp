// PAL-emulating 1x1 renderers.
#include "video/render/render1x1pal.h"

#include "video/render/render_palfilter.h"
#include "video/render/render_pixel.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

// Renders a rectangle at single size with one of two imitations of PAL colour. render_pal_1x1
// looks up a colour mixed from two pixels, while render_palfilter_1x1 turns source lines into (Y,
// U, V) entries and combines each line with the one before. The filter keeps both lines in buffers
// of color_tab, so calls sharing a table must not overlap in time.
template <int Depth>
static void render_pal_1x1(RENDER_PAL_1X1_ARGS)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const int bpp = render_pixel<Depth>::bytes;
    const uint8_t *s = src + ys * pitchs + xs;
    uint8_t *t = trg + yt * pitcht + xt * bpp;

    for (unsigned int y = 0; y < height; y++) {
        const uint8_t *sp = s;
        // Makes up[x] the pixel above and to the left of sp[x]. The source must be readable one
        // line above and one pixel left of the rectangle.
        const uint8_t *up = s - pitchs - 1;
        uint8_t *tp = t;
        for (unsigned int x = 0; x < width; x++, tp += bpp) {
            // Current pixel 3 with neighbour 5 gives index 3 + 5 * 16 = 83.
            render_pixel<Depth>::put(tp, colortab[render_pal_mix_index(sp[x], up[x])]);
        }
        s += pitchs;
        t += pitcht;
    }
}

template <int Depth>
static void render_palfilter_1x1(RENDER_PAL_1X1_ARGS)
{
    const int bpp = render_pixel<Depth>::bytes;
    // Limits the fill to 1019 + 5 = 1024 entries; pixels further right are not drawn.
    if (width > RENDER_PAL_MAX_WIDTH) {
        width = RENDER_PAL_MAX_WIDTH;
    }
    // Starting two pixels to the left makes source pixel k the centre of entry k's luminance.
    const uint8_t *s = src + ys * pitchs + xs - 2;
    uint8_t *t = trg + yt * pitcht + xt * bpp;
    int32_t *prev = color_tab->line_yuv_0;
    int32_t *cur = color_tab->line_yuv_1;
    const unsigned int count = width + 5;

    render_palfilter_fill_line(color_tab, ys > 0 ? s - pitchs : s, prev, count, 0);

    for (unsigned int y = 0; y < height; y++) {
        render_palfilter_fill_line(color_tab, s, cur, count, 1);
        uint8_t *tp = t;
        for (unsigned int k = 0; k < width; k++, tp += bpp) {
            const render_palfilter_rgb_t i = render_palfilter_index(prev + 3 * k, cur + 3 * k);
            render_pixel<Depth>::put(tp, video_gamma_red[i.r] | video_gamma_green[i.g]
                                             | video_gamma_blue[i.b]);
        }
        // The line just filled becomes the previous one without a copy, and the next fill
        // overwrites the older one.
        int32_t *tmp = prev;
        prev = cur;
        cur = tmp;
        s += pitchs;
        t += pitcht;
    }
}

void render_pal_1x1_8(RENDER_PAL_1X1_ARGS)
{
    render_pal_1x1<8>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_pal_1x1_16(RENDER_PAL_1X1_ARGS)
{
    render_pal_1x1<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_pal_1x1_24(RENDER_PAL_1X1_ARGS)
{
    render_pal_1x1<24>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_pal_1x1_32(RENDER_PAL_1X1_ARGS)
{
    render_pal_1x1<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_palfilter_1x1_16(RENDER_PAL_1X1_ARGS)
{
    render_palfilter_1x1<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_palfilter_1x1_32(RENDER_PAL_1X1_ARGS)
{
    render_palfilter_1x1<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}
