// The render dispatch: type 3 is the plain 1x1 copy; types 1-2, 4 and 5 go to the renderers
// registered for them.
#include "video/render/video_render.h"

#include "video/render/render1x1.h"
#include "video/video_canvas.h"

// Routes one rectangle of the draw buffer to the renderer that matches config->rendermode. The
// three pointers start out null and are filled through the setters, which video_render_pal_init
// and video_render_2x2_init call, so those must run before the first draw of their types. The
// plain 1x1 copy needs no registration. The physical colours stored at the end reach the
// depth-specific renderers through the colour tables in config.
static video_render_func_t render_pal_func = nullptr;
static video_render_func_t render_1x2_func = nullptr;
static video_render_func_t render_2x2_func = nullptr;

void video_render_pal_func_set(video_render_func_t func)
{
    render_pal_func = func;
}

void video_render_2x2_func_set(video_render_func_t func)
{
    render_2x2_func = func;
}

void video_render_1x2_func_set(video_render_func_t func)
{
    render_1x2_func = func;
}

void video_render_1x1_plain(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                            int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                            int pitcht, int depth)
{
    const video_render_color_tables_t *t = &config->color_tables;
    // A depth other than the four listed leaves the target untouched and reports nothing.
    switch (depth) {
        case 8:
            render_1x1_8(t, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
            break;
        case 16:
            render_1x1_16(t, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
            break;
        case 24:
            render_1x1_24(t, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
            break;
        case 32:
            render_1x1_32(t, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);
            break;
        default:
            break;
    }
}

void video_render_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                       int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                       int pitcht, int depth)
{
    // Stops empty and negative rectangles before a renderer runs. The 2x2 and PAL renderers copy
    // the sizes into unsigned variables, where a width of -1 would become a count of over four
    // billion.
    if (width <= 0 || height <= 0) {
        return;
    }
    video_render_func_t func = nullptr;
    switch (config->rendermode) {
        case VIDEO_RENDER_PAL_1X1:
        // Both PAL types share one function, which reads rendermode again to tell them apart.
        case VIDEO_RENDER_PAL_2X2:
            func = render_pal_func;
            break;
        case VIDEO_RENDER_RGB_1X1:
            func = video_render_1x1_plain;
            break;
        case VIDEO_RENDER_RGB_1X2:
            func = render_1x2_func;
            break;
        case VIDEO_RENDER_RGB_2X2:
            func = render_2x2_func;
            break;
        default:
            break;
    }
    // Null here means an unknown render mode or a type with no renderer registered; either way
    // nothing is drawn.
    if (func != nullptr) {
        func(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
    }
}

void video_render_setphysicalcolor(video_render_config_t *config, int index, uint32_t color,
                                   int depth)
{
    if (index < 0 || index > 255) {
        return;
    }
    switch (depth) {
        // The pixel value is repeated in the next higher byte: 0x12 becomes 0x1212. At depth 16
        // the same is done by halves, so 0x1234 becomes 0x12341234. The masks come first, since
        // stray high bits would spoil the copy.
        case 8:
            color &= 0x000000ff;
            color |= color << 8;
            break;
        case 16:
            color &= 0x0000ffff;
            color |= color << 16;
            break;
        case 24:
            color &= 0x00ffffff;
            break;
        default:
            break;
    }
    config->color_tables.physical_colors[index] = color;
}
