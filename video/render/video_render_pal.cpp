// Render types 1 and 2: plain, Scale2x or PAL-emulated pictures at 1x1 and 2x2.
#include "video/render/render1x1pal.h"
#include "video/render/render2x2pal.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

// Draws both PAL render types, deciding by picture size, by whether PAL emulation is on, and by
// target depth. The init function registers video_render_pal for the two types. With emulation off
// the work is handed to the plain 1x1 or 2x2 function; with it on, a PAL routine is picked here,
// in a filter variant for some depths. Besides config, the choice depends on the global
// video_color_settings, read afresh on each call.
void video_render_pal_init(void)
{
    video_render_pal_func_set(video_render_pal);
}

void video_render_pal(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                      int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                      int pitcht, int depth)
{
    video_render_color_tables_t *t = &config->color_tables;
    // A scanline shade of zero or less turns double scan off whatever config says. The result
    // matters for the 2x2 type only; the 1x1 routines take no such argument.
    const int doublescan =
        video_color_settings.pal_scanline_shade <= 0 ? 0 : config->doublescan;
    const int pal = video_color_settings.pal_emulation;
    // The filter variants are called for depths 16 and 32 alone, so at 8 and 24 a pal_mode of 1
    // draws with the ordinary PAL routine.
    const int filter = (depth == 16 || depth == 32) && video_color_settings.pal_mode == 1;
    const unsigned int w = width, h = height, uxs = xs, uys = ys, uxt = xt, uyt = yt;
    const unsigned int ps = pitchs, pt = pitcht;

    if (config->rendermode == VIDEO_RENDER_PAL_1X1) {
        if (!pal) {
            video_render_1x1_plain(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,
                                   depth);
            return;
        }
        switch (depth) {
            case 8: render_pal_1x1_8(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            case 16:
                if (filter) {
                    render_palfilter_1x1_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                } else {
                    render_pal_1x1_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                }
                return;
            case 24: render_pal_1x1_24(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return;
            case 32:
                if (filter) {
                    render_palfilter_1x1_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                } else {
                    render_pal_1x1_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                }
                return;
            default: return;
        }
    }

    // The 1x1 type has returned by now, so a mode that is not PAL 2x2 does not belong here and
    // draws nothing.
    if (config->rendermode != VIDEO_RENDER_PAL_2X2) {
        return;
    }
    // Passes the local doublescan, not the one in config, so the shade rule above also holds with
    // emulation off. Scale2x, if set, still takes over inside the called function.
    if (!pal) {
        video_render_2x2_plain(config, doublescan, src, trg, width, height, xs, ys, xt, yt, pitchs,
                               pitcht, depth);
        return;
    }
    switch (depth) {
        case 8: render_pal_2x2_8(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return;
        case 16:
            if (filter) {
                render_palfilter_2x2_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan);
            } else {
                render_pal_2x2_16(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan);
            }
            return;
        case 24: render_pal_2x2_24(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return;
        case 32:
            if (filter) {
                render_palfilter_2x2_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan);
            } else {
                render_pal_2x2_32(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan);
            }
            return;
        default: return;
    }
}
