// PAL-emulating 2x2 renderers. The mixed palette keeps the picture on the odd lines without
// double scan (like the plain 2x2); the filter keeps it on the even lines.
#include "video/render/render2x2pal.h"

#include "video/render/render_palfilter.h"
#include "video/render/render_pixel.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

// Renders a rectangle at double size with one of two imitations of PAL colour. render_pal_2x2
// doubles colours looked up from a pixel and its upper left neighbour. render_palfilter_2x2 fills
// (Y, U, V) line buffers, combines the current line with the previous one and puts midpoints
// between neighbouring pixels. Those buffers belong to color_tab, so calls sharing a table must
// not overlap in time. Both accept rectangles that start or end halfway through a doubled pixel or
// line.
template <int Depth>
static void render_pal_2x2(RENDER_PAL_2X2_ARGS)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const int bpp = render_pixel<Depth>::bytes;
    const uint8_t *s = src + ys * pitchs + xs;
    uint8_t *t = trg + yt * pitcht + xt * bpp;
    // The parity comes from yt, so a partial redraw blanks the same target lines as a full one.
    unsigned int yys = (ys << 1) | (yt & 1);
    const unsigned int wfirst = xt & 1;
    // Unsigned, so an odd xt needs a width of at least 1.
    const unsigned int wrest = width - wfirst;
    const unsigned int wpairs = wrest >> 1;
    const unsigned int wlast = wrest & 1;

    for (unsigned int y = 0; y < height; y++, yys++) {
        if (!(yys & 1) && !doublescan) {
            render_fill_line<Depth>(t, width, colortab[0]);
        } else {
            const uint8_t *sp = s;
            // Shares the index k with sp, but lies one line up and one pixel left. The source must
            // be readable there even for the first line and column.
            const uint8_t *up = s - pitchs - 1;
            uint8_t *tp = t;
            unsigned int k = 0;
            if (wfirst) {
                render_pixel<Depth>::put(tp, colortab[render_pal_mix_index(sp[0], up[0])]);
                tp += bpp;
                // The single pixel was the right half of source pixel 0, so the pairs begin at
                // pixel 1.
                k = 1;
            }
            for (unsigned int x = 0; x < wpairs; x++, k++) {
                const uint32_t c = colortab[render_pal_mix_index(sp[k], up[k])];
                render_pixel<Depth>::put(tp, c);
                render_pixel<Depth>::put(tp + bpp, c);
                tp += 2 * bpp;
            }
            if (wlast) {
                render_pixel<Depth>::put(tp, colortab[render_pal_mix_index(sp[k], up[k])]);
            }
        }
        if (yys & 1) {
            s += pitchs;
        }
        t += pitcht;
    }
}

// Joins the channels by OR, which works only if each table holds nothing but the bits of its own
// channel.
static inline uint32_t palfilter_pixel(const uint32_t *tr, const uint32_t *tg, const uint32_t *tb,
                                       const render_palfilter_rgb_t &i)
{
    return tr[i.r] | tg[i.g] | tb[i.b];
}

// Averages the table indexes, not the finished colours, so the gamma tables apply to the mixed
// value. Red indexes 300 and 311 select entry 305.
static inline uint32_t palfilter_midpoint(const uint32_t *tr, const uint32_t *tg,
                                          const uint32_t *tb, const render_palfilter_rgb_t &i,
                                          const render_palfilter_rgb_t &j)
{
    return tr[(i.r + j.r) >> 1] | tg[(i.g + j.g) >> 1] | tb[(i.b + j.b) >> 1];
}

// Filters each source line once and uses the result for both of its target lines. The buffers
// change roles only when a new source line is filled.
template <int Depth>
static void render_palfilter_2x2(RENDER_PAL_2X2_ARGS)
{
    const int bpp = render_pixel<Depth>::bytes;
    const uint32_t *colortab = color_tab->physical_colors;
    const uint8_t *s = src + ys * pitchs + xs - 2;
    uint8_t *t = trg + yt * pitcht + xt * bpp;
    unsigned int yys = (ys << 1) | (yt & 1);
    const unsigned int wfirst = xt & 1;
    const unsigned int wrest = width - wfirst;
    const unsigned int wpairs = wrest >> 1;
    const unsigned int wlast = wrest & 1;
    // Counts the source pixels touched, halves included: xt = 5 and width = 8 give 1 + 3 + 1 = 5.
    unsigned int nsrc = wfirst + wpairs + wlast;
    // Keeps the fill within 1019 + 5 = 1024 entries. The tests of k against nsrc then end the
    // picture early, and pixels beyond it keep their old content.
    if (nsrc > RENDER_PAL_MAX_WIDTH) {
        nsrc = RENDER_PAL_MAX_WIDTH;
    }
    // The last midpoint reads entry nsrc, one past the last pixel drawn, so the fill has to go
    // beyond nsrc.
    const unsigned int count = nsrc + 5;
    int32_t *prev = color_tab->line_yuv_0;
    int32_t *cur = color_tab->line_yuv_1;

    // The line above primes the chrominance; it sits in the current slot so that the first
    // fill of a source line moves it to the previous one.
    render_palfilter_fill_line(color_tab, ys > 0 ? s - pitchs : s, cur, count, 0);
    // A rectangle starting on the second line of a pair needs its source line at once;
    // otherwise every even line counter moves on to the next source line.
    if (yt & 1) {
        int32_t *tmp = prev;
        prev = cur;
        cur = tmp;
        render_palfilter_fill_line(color_tab, s, cur, count, 1);
    }

    for (unsigned int y = 0; y < height; y++, yys++) {
        // An even counter begins a source line, and s already points at it because the odd line
        // before moved it on.
        if (!(yys & 1)) {
            int32_t *tmp = prev;
            prev = cur;
            cur = tmp;
            render_palfilter_fill_line(color_tab, s, cur, count, 1);
        }
        // The parity is the reverse of render_pal_2x2: here the second line of a pair is the blank
        // one.
        if ((yys & 1) && !doublescan) {
            render_fill_line<Depth>(t, width, colortab[0]);
        } else {
            // With double scan the second line repeats the same entries through the shade tables.
            const uint32_t *tr = (yys & 1) ? video_gamma_red_shade : video_gamma_red;
            const uint32_t *tg = (yys & 1) ? video_gamma_green_shade : video_gamma_green;
            const uint32_t *tb = (yys & 1) ? video_gamma_blue_shade : video_gamma_blue;
            uint8_t *tp = t;
            unsigned int k = 0;
            // Holds entry k while next holds entry k + 1; handing next over avoids computing an
            // entry twice.
            render_palfilter_rgb_t here = render_palfilter_index(prev, cur);
            if (wfirst) {
                const render_palfilter_rgb_t next = render_palfilter_index(prev + 3, cur + 3);
                // The right half of a source pixel is its midpoint with the next one, exactly as
                // in the pairs below.
                render_pixel<Depth>::put(tp, palfilter_midpoint(tr, tg, tb, here, next));
                tp += bpp;
                here = next;
                k = 1;
            }
            for (unsigned int x = 0; x < wpairs && k < nsrc; x++, k++) {
                const render_palfilter_rgb_t next =
                    render_palfilter_index(prev + 3 * (k + 1), cur + 3 * (k + 1));
                render_pixel<Depth>::put(tp, palfilter_pixel(tr, tg, tb, here));
                render_pixel<Depth>::put(tp + bpp, palfilter_midpoint(tr, tg, tb, here, next));
                tp += 2 * bpp;
                here = next;
            }
            // A left half shows the pixel's own colour, so no following entry is needed.
            if (wlast && k < nsrc) {
                render_pixel<Depth>::put(tp, palfilter_pixel(tr, tg, tb, here));
            }
        }
        if (yys & 1) {
            s += pitchs;
        }
        t += pitcht;
    }
}

void render_pal_2x2_8(RENDER_PAL_2X2_ARGS)
{
    render_pal_2x2<8>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                      doublescan);
}

void render_pal_2x2_16(RENDER_PAL_2X2_ARGS)
{
    render_pal_2x2<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                       doublescan);
}

void render_pal_2x2_24(RENDER_PAL_2X2_ARGS)
{
    render_pal_2x2<24>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                       doublescan);
}

void render_pal_2x2_32(RENDER_PAL_2X2_ARGS)
{
    render_pal_2x2<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                       doublescan);
}

void render_palfilter_2x2_16(RENDER_PAL_2X2_ARGS)
{
    render_palfilter_2x2<16>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                             doublescan);
}

void render_palfilter_2x2_32(RENDER_PAL_2X2_ARGS)
{
    render_palfilter_2x2<32>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                             doublescan);
}
