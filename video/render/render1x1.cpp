// Plain 1x1 renderers.
#include "video/render/render1x1.h"

#include "video/render/render_pixel.h"
#include "video/video_canvas.h"

// Copies a rectangle of colour indexes to the target, looking up each pixel in physical_colors.
// One template does the work, and the four functions at the end fix its depth.
template <int Depth>
static void render_1x1(RENDER_1X1_ARGS)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const int bpp = render_pixel<Depth>::bytes;
    const uint8_t *s = src + ys * pitchs + xs;
    // pitcht is in bytes but xt is in pixels, so only xt is scaled by bpp.
    uint8_t *t = trg + yt * pitcht + xt * bpp;

    for (unsigned int y = 0; y < height; y++) {
        const uint8_t *sp = s;
        uint8_t *tp = t;
        unsigned int x = 0;
        // Width 10 takes two rounds of four here, and the loop below draws pixels 8 and 9.
        for (; x + 4 <= width; x += 4, sp += 4, tp += 4 * bpp) {
            render_pixel<Depth>::put(tp, colortab[sp[0]]);
            render_pixel<Depth>::put(tp + bpp, colortab[sp[1]]);
            render_pixel<Depth>::put(tp + 2 * bpp, colortab[sp[2]]);
            render_pixel<Depth>::put(tp + 3 * bpp, colortab[sp[3]]);
        }
        for (; x < width; x++, sp++, tp += bpp) {
            render_pixel<Depth>::put(tp, colortab[*sp]);
        }
        // Steps from the line starts, not from sp and tp, because a pitch may be larger than the
        // width.
        s += pitchs;
        t += pitcht;
    }
}

void render_1x1_8(RENDER_1X1_ARGS)
{
    render_1x1<8>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_1x1_16(RENDER_1X1_ARGS)
{
    render_1x1<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_1x1_24(RENDER_1X1_ARGS)
{
    render_1x1<24>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_1x1_32(RENDER_1X1_ARGS)
{
    render_1x1<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}
