// The headless canvas host: the canvas's window is an in-memory surface.
#include "video/video_canvas_headless.h"

#include <cstddef>

#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

// Stands in for a window by giving the canvas a block of memory, reached through host_data, into
// which the draw buffer is rendered. Create allocates and sizes that surface and installs a
// palette the canvas already has, resize clears and resizes it, and refresh clips a rectangle and
// renders it. Until create has run host_data is null, and refresh and resize do nothing. The depth
// and the two failure switches are shared by all canvases: depth is read when a surface is
// created, the switches at each create or palette call.
static int headless_depth = 32;
static int headless_fail_create = 0;
static int headless_fail_palette = 0;

void video_canvas_headless_set_depth(int depth)
{
    headless_depth = depth;
}

void video_canvas_headless_set_fail_create(int fail)
{
    headless_fail_create = fail;
}

void video_canvas_headless_set_fail_palette(int fail)
{
    headless_fail_palette = fail;
}

static video_canvas_headless_surface_t *surface_of(video_canvas_t *canvas)
{
    return static_cast<video_canvas_headless_surface_t *>(canvas->host_data);
}

video_canvas_headless_surface_t *video_canvas_headless_surface(video_canvas_t *canvas)
{
    return canvas != nullptr ? surface_of(canvas) : nullptr;
}

// Width and height are draw-buffer pixels. With both axes doubled at depth 32, 384 x 272 becomes
// 768 x 544 with a pitch of 3072 bytes. The assign zeroes every pixel, so the old picture is lost
// until the next refresh.
static void surface_size(video_canvas_t *canvas, video_canvas_headless_surface_t *s,
                         unsigned int width, unsigned int height)
{
    const video_render_config_t *c = canvas->videoconfig;
    s->width = width << (c->doublesizex ? 1 : 0);
    s->height = height << (c->doublesizey ? 1 : 0);
    s->pitch = s->width * ((s->depth + 7) / 8);
    s->pixels.assign(static_cast<size_t>(s->pitch) * s->height, 0);
    canvas->width = s->width;
    canvas->height = s->height;
}

// Returns 0 when there is no surface or the position is outside it, which looks the same as a
// stored 0. Bytes are joined lowest first.
uint32_t video_canvas_headless_pixel(video_canvas_t *canvas, unsigned int x, unsigned int y)
{
    video_canvas_headless_surface_t *s = video_canvas_headless_surface(canvas);
    if (s == nullptr || x >= s->width || y >= s->height) {
        return 0;
    }
    const uint8_t *p = s->pixels.data() + static_cast<size_t>(y) * s->pitch;
    switch (s->depth) {
        case 8:
            return p[x];
        case 16:
            return p[2 * x] | (p[2 * x + 1] << 8);
        case 24:
            return p[3 * x] | (p[3 * x + 1] << 8) | (p[3 * x + 2] << 16);
        default:
            return p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16)
                   | (static_cast<uint32_t>(p[4 * x + 3]) << 24);
    }
}

static void headless_init(video_canvas_t *canvas)
{
    canvas->video_draw_buffer_callback = nullptr;
    canvas->host_data = nullptr;
}

// Fills the raw component tables for the surface's depth, derives the gamma tables from them and
// only then computes the physical colours. The failure switch is tested first, so a forced failure
// leaves the canvas unchanged.
static int headless_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    if (headless_fail_palette) {
        return -1;
    }
    canvas->palette = palette;
    video_canvas_headless_surface_t *s = surface_of(canvas);
    if (s == nullptr || palette == nullptr) {
        return 0;
    }
    s->palette_installs++;
    const int depth = s->depth;
    for (unsigned int i = 0; i < 256; i++) {
        uint32_t r, g, b;
        switch (depth) {
            // The three parts fill separate bits: intensity 255 gives 224, 28 and 3, which combine
            // to 255.
            case 8:  // a 3-3-2 colour cube
                r = (i >> 5) << 5;
                g = (i >> 5) << 2;
                b = i >> 6;
                break;
            case 16:  // 5-6-5
                r = (i >> 3) << 11;
                g = (i >> 2) << 5;
                b = i >> 3;
                break;
            default:
                r = i << 16;
                g = i << 8;
                b = i;
                break;
        }
        video_render_setrawrgb(i, r, g, b);
    }
    // Must follow the loop, since the gamma tables are copies of raw values and would otherwise
    // keep those of an earlier depth.
    video_render_initraw();
    // The limit matches the 256 physical colours; a PAL palette made from 16 colours has 16 x 16 =
    // 256 entries and just fits.
    for (unsigned int i = 0; i < palette->num_entries && i < 256; i++) {
        const palette_entry_t *e = &palette->entries[i];
        uint32_t color;
        if (depth == 8) {
            color = i;  // the emulator's colours sit in the first entries of the hardware palette
        } else {
            // Uses the raw tables, not the gamma ones, because generated palettes had gamma
            // applied when their RGB values were computed.
            color = video_raw_red[e->red] | video_raw_green[e->green] | video_raw_blue[e->blue];
        }
        video_render_setphysicalcolor(canvas->videoconfig, static_cast<int>(i), color, depth);
    }
    return 0;
}

static video_canvas_t *headless_create(video_canvas_t *canvas, unsigned int *width,
                                       unsigned int *height, int mapped)
{
    (void)mapped;
    // Tested before anything is allocated, so a forced failure leaves nothing to undo.
    if (headless_fail_create) {
        return nullptr;
    }
    auto *s = new video_canvas_headless_surface_t();
    // The depth has to be set before surface_size, which computes the pitch from it, and host_data
    // before headless_set_palette, which looks the surface up there.
    s->depth = headless_depth;
    s->palette_installs = 0;
    canvas->host_data = s;
    canvas->depth = headless_depth;
    canvas->refreshrate = 0.0f;  // no display to wait for
    surface_size(canvas, s, *width, *height);
    if (canvas->palette != nullptr) {
        headless_set_palette(canvas, canvas->palette);
    }
    return canvas;
}

// The canvas itself is freed too, so the caller's pointer is invalid afterwards.
static void headless_destroy(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    delete surface_of(canvas);
    canvas->host_data = nullptr;
    video_canvas_destroy(canvas);
}

static void headless_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys,
                             unsigned int xi, unsigned int yi, unsigned int w, unsigned int h)
{
    video_canvas_headless_surface_t *s = surface_of(canvas);
    if (s == nullptr) {
        return;
    }
    // Recorded before doubling and clipping, so the list holds the request in draw-buffer pixels
    // even if nothing is drawn.
    s->refreshes.push_back({xs, ys, xi, yi, w, h});
    const video_render_config_t *c = canvas->videoconfig;
    // Only target values are doubled; xs and ys stay in draw-buffer pixels.
    if (c->doublesizex) {
        xi *= 2;
        w *= 2;
    }
    if (c->doublesizey) {
        yi *= 2;
        h *= 2;
    }
    // Rejecting a start outside the surface also keeps the unsigned subtractions below from
    // wrapping. On a surface 768 wide, a start of 40 cuts a width of 768 to 728.
    if (xi >= s->width || yi >= s->height || canvas->draw_buffer->draw_buffer == nullptr) {
        return;
    }
    if (w > s->width - xi) {
        w = s->width - xi;
    }
    if (h > s->height - yi) {
        h = s->height - yi;
    }
    video_canvas_render(canvas, s->pixels.data(), static_cast<int>(w), static_cast<int>(h),
                        static_cast<int>(xs), static_cast<int>(ys), static_cast<int>(xi),
                        static_cast<int>(yi), static_cast<int>(s->pitch), s->depth);
}

static void headless_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    video_canvas_headless_surface_t *s = surface_of(canvas);
    if (s == nullptr) {
        return;
    }
    s->resizes.push_back({0, 0, 0, 0, width, height});
    surface_size(canvas, s, width, height);
}

const video_canvas_host_ui_hooks_t video_canvas_headless_host = {
    headless_init, headless_create, headless_destroy, headless_refresh, headless_resize,
    headless_set_palette, nullptr, nullptr,
};
