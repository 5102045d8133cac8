// Render type 5: 2x2 with double scan or Scale2x, without PAL emulation.
#include "video/render/render2x2.h"
#include "video/render/renderscale2x.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"

// Draws the 2x2 picture without PAL emulation, choosing a routine first by the scale2x setting and
// then by target depth. The init function hooks video_render_2x2 into the dispatch, and that
// function only adds the double scan setting from config. The work is done in
// video_render_2x2_plain, which video_render_pal also calls, with a double scan value of its own.
void video_render_2x2_init(void)
{
    video_render_2x2_func_set(video_render_2x2);
}

void video_render_2x2(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                      int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                      int pitcht, int depth)
{
    video_render_2x2_plain(config, config->doublescan, src, trg, width, height, xs, ys, xt, yt,
                           pitchs, pitcht, depth);
}

void video_render_2x2_plain(video_render_config_t *config, int doublescan, const uint8_t *src,
                            uint8_t *trg, int width, int height, int xs, int ys, int xt, int yt,
                            int pitchs, int pitcht, int depth)
{
    const video_render_color_tables_t *t = &config->color_tables;
    const int ds = doublescan;
    // The conversion to unsigned relies on sizes and offsets that are not negative;
    // video_render_main has already turned away sizes of zero or less.
    const unsigned int w = width, h = height, uxs = xs, uys = ys, uxt = xt, uyt = yt;
    const unsigned int ps = pitchs, pt = pitcht;

    // Scale2x wins over double scan: its routines take no doublescan argument, so that setting has
    // no effect here. An unlisted depth returns without falling back to the plain 2x2 routines.
    if (config->scale2x) {
        switch (depth) {
            case 8: render_scale2x_8(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            case 16: render_scale2x_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            case 24: render_scale2x_24(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            case 32: render_scale2x_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            default: return;
        }
    }
    switch (depth) {
        case 8: render_2x2_8(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, ds); return;
        case 16: render_2x2_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, ds); return;
        case 24: render_2x2_24(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, ds); return;
        case 32: render_2x2_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, ds); return;
        default: return;
    }
}
