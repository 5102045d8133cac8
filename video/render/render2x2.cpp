// Plain 2x2 renderers.
#include "video/render/render2x2.h"

#include "video/render/render_pixel.h"
#include "video/video_canvas.h"

// Doubles a rectangle of colour indexes in both directions. The rectangle may start or end halfway
// through a doubled pixel, so each line is drawn as an optional single pixel, a run of pairs and
// another optional single pixel.
template <int Depth>
static void render_2x2(RENDER_2X2_ARGS)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const int bpp = render_pixel<Depth>::bytes;
    const uint8_t *s = src + ys * pitchs + xs;
    uint8_t *t = trg + yt * pitcht + xt * bpp;
    unsigned int yys = (ys << 1) | (yt & 1);
    const unsigned int wfirst = xt & 1;
    // Unsigned, so an odd xt needs a width of at least 1. For xt = 5 and width = 8 the split is 1
    // single pixel, 3 pairs and 1 last pixel.
    const unsigned int wrest = width - wfirst;
    const unsigned int wpairs = wrest >> 1;
    const unsigned int wlast = wrest & 1;

    for (unsigned int y = 0; y < height; y++, yys++) {
        if (!(yys & 1) && !doublescan) {
            render_fill_line<Depth>(t, width, colortab[0]);
        } else {
            const uint8_t *sp = s;
            uint8_t *tp = t;
            if (wfirst) {
                // The right half finishes this source pixel, so sp moves on.
                render_pixel<Depth>::put(tp, colortab[*sp++]);
                tp += bpp;
            }
            unsigned int x = 0;
            for (; x + 4 <= wpairs; x += 4, sp += 4) {
                for (int i = 0; i < 4; i++) {
                    uint32_t c = colortab[sp[i]];
                    render_pixel<Depth>::put(tp, c);
                    render_pixel<Depth>::put(tp + bpp, c);
                    tp += 2 * bpp;
                }
            }
            for (; x < wpairs; x++, sp++) {
                uint32_t c = colortab[*sp];
                render_pixel<Depth>::put(tp, c);
                render_pixel<Depth>::put(tp + bpp, c);
                tp += 2 * bpp;
            }
            if (wlast) {
                render_pixel<Depth>::put(tp, colortab[*sp]);
            }
        }
        // Moving on after the odd line alone lets both lines of a pair read the same source line.
        if (yys & 1) {
            s += pitchs;
        }
        t += pitcht;
    }
}

void render_2x2_8(RENDER_2X2_ARGS)
{
    render_2x2<8>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, doublescan);
}

void render_2x2_16(RENDER_2X2_ARGS)
{
    render_2x2<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, doublescan);
}

void render_2x2_24(RENDER_2X2_ARGS)
{
    render_2x2<24>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, doublescan);
}

void render_2x2_32(RENDER_2X2_ARGS)
{
    render_2x2<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, doublescan);
}
