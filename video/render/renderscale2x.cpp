// Scale2x renderers. Neighbours outside the rectangle come from the draw buffer around it.
#include "video/render/renderscale2x.h"

#include "video/render/render_pixel.h"
#include "video/video_canvas.h"

// Enlarges a rectangle to double size, passing each source pixel and its four direct neighbours to
// scale2x_pixel for every target pixel. The neighbours are passed as physical colours, so two
// indexes with the same colour look equal to it. The half and bottom arguments tell which of the
// four target pixels is wanted.
template <int Depth>
static void render_scale2x(RENDER_1X1_ARGS)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const int bpp = render_pixel<Depth>::bytes;
    const uint8_t *s = src + ys * pitchs + xs;
    uint8_t *t = trg + yt * pitcht + xt * bpp;
    unsigned int yys = (ys << 1) | (yt & 1);
    const unsigned int wfirst = xt & 1;
    const unsigned int wrest = width - wfirst;
    const unsigned int wpairs = wrest >> 1;
    const unsigned int wlast = wrest & 1;

    for (unsigned int y = 0; y < height; y++, yys++) {
        const int bottom = yys & 1;
        const uint8_t *sp = s;
        // Together with x - 1 and x + 1 this needs one readable pixel on all sides of the
        // rectangle.
        const uint8_t *up = s - pitchs;
        const uint8_t *down = s + pitchs;
        uint8_t *tp = t;
        // The colours of the centre pixel and its four neighbours.
        auto put_half = [&](long x, int half) {
            const uint32_t c = scale2x_pixel(colortab[up[x]], colortab[sp[x - 1]],
                                             colortab[sp[x]], colortab[sp[x + 1]],
                                             colortab[down[x]], half, bottom);
            render_pixel<Depth>::put(tp, c);
            tp += bpp;
        };
        long x = 0;  // signed: the left neighbour of pixel 0 is at -1
        // An odd xt starts on the right half of pixel 0, hence half = 1.
        if (wfirst) {
            put_half(x++, 1);
        }
        for (unsigned int i = 0; i < wpairs; i++, x++) {
            // Both halves depend on the same five colours, so these are looked up once per pair.
            const uint32_t b = colortab[up[x]], d = colortab[sp[x - 1]], e = colortab[sp[x]];
            const uint32_t f = colortab[sp[x + 1]], h = colortab[down[x]];
            render_pixel<Depth>::put(tp, scale2x_pixel(b, d, e, f, h, 0, bottom));
            render_pixel<Depth>::put(tp + bpp, scale2x_pixel(b, d, e, f, h, 1, bottom));
            tp += 2 * bpp;
        }
        if (wlast) {
            // The rectangle ends on a left half, hence half = 0.
            put_half(x, 0);
        }
        // Both target lines of a pair use the same source line, first with bottom 0, then with 1.
        if (bottom) {
            s += pitchs;
        }
        t += pitcht;
    }
}

void render_scale2x_8(RENDER_1X1_ARGS)
{
    render_scale2x<8>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_scale2x_16(RENDER_1X1_ARGS)
{
    render_scale2x<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_scale2x_24(RENDER_1X1_ARGS)
{
    render_scale2x<24>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}

void render_scale2x_32(RENDER_1X1_ARGS)
{
    render_scale2x<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
}
