// The video layer's canvases realised as host windows with surfaces.
#include "platform/ui/ddraw_canvas.h"

#include <algorithm>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "platform/host.h"
#include "platform/system/platform_log.h"
#include "platform/ui/ui.h"
#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

namespace {

struct canvas_host_data_t {
    host_window_t *window;
};

std::vector<video_canvas_t *> canvas_list;
int switching; // a canvas is being set up: no drawing into it

canvas_host_data_t *data_of(video_canvas_t *canvas)
{
    return canvas != nullptr ? static_cast<canvas_host_data_t *>(canvas->host_data) : nullptr;
}

int surface_depth(host_window_t *window)
{
    host_surface_t s{};
    if (host_surface_lock(window, &s) < 0) {
        return -1;
    }
    host_surface_unlock(window);
    return s.depth;
}

void allocate_colors(video_canvas_t *canvas)
{
    const int depth = canvas->depth;
    if (depth > 8) {
        ddraw_pixel_format_t f = ddraw_pixel_format(depth);
        int rs, rl, gs, gl, bs, bl;
        ddraw_mask_shift_loss(f.red_mask, &rs, &rl);
        ddraw_mask_shift_loss(f.green_mask, &gs, &gl);
        ddraw_mask_shift_loss(f.blue_mask, &bs, &bl);
        for (unsigned int i = 0; i < 256; i++) {
            video_render_setrawrgb(i, ((i & (0xffu << rl)) >> rl) << rs, ((i & (0xffu << gl)) >> gl) << gs,
                                   ((i & (0xffu << bl)) >> bl) << bs);
        }
        video_render_initraw();
    }
    const palette_t *p = canvas->palette;
    if (p == nullptr) {
        return;
    }
    ddraw_pixel_format_t f = ddraw_pixel_format(depth);
    for (unsigned int j = 0; j < p->num_entries && j < 256; j++) {
        const palette_entry_t &e = p->entries[j];
        uint32_t value = depth > 8 ? ddraw_pixel_value(f, e.red, e.green, e.blue) : j;
        video_render_setphysicalcolor(canvas->videoconfig, static_cast<int>(j), value, depth);
    }
}

} // namespace

// ---- Pixel formats ----------------------------------------------------------------------

ddraw_pixel_format_t ddraw_pixel_format(int depth)
{
    switch (depth) {
    case 15:
        return {0x7c00, 0x03e0, 0x001f};
    case 16:
        return {0xf800, 0x07e0, 0x001f};
    case 8:
        return {0, 0, 0};
    default:
        return {0xff0000, 0x00ff00, 0x0000ff};
    }
}

void ddraw_mask_shift_loss(uint32_t mask, int *shift, int *loss)
{
    int s = 0;
    int ones = 0;
    if (mask != 0) {
        while (((mask >> s) & 1u) == 0) {
            s++;
        }
        for (uint32_t m = mask >> s; m & 1u; m >>= 1) {
            ones++;
        }
    }
    *shift = s;
    *loss = 8 - ones;
}

uint32_t ddraw_pixel_value(const ddraw_pixel_format_t &format, uint8_t r, uint8_t g, uint8_t b)
{
    auto place = [](uint32_t mask, uint32_t v) {
        int shift, loss;
        ddraw_mask_shift_loss(mask, &shift, &loss);
        return ((v & (0xffu << loss)) >> loss) << shift;
    };
    return place(format.red_mask, r) + place(format.green_mask, g) + place(format.blue_mask, b);
}

void ddraw_build_palette_entries(const palette_t *palette, uint8_t entries[256][3])
{
    for (unsigned int i = 0; i < 256; i++) {
        entries[i][0] = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
        entries[i][1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
        entries[i][2] = static_cast<uint8_t>((i & 3) * 85);
    }
    if (palette == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < palette->num_entries && i < 256; i++) {
        entries[i][0] = palette->entries[i].red;
        entries[i][1] = palette->entries[i].green;
        entries[i][2] = palette->entries[i].blue;
    }
}

// ---- The canvas record ------------------------------------------------------------------

void ddraw_canvas_init(video_canvas_t *canvas)
{
    canvas->video_draw_buffer_callback = nullptr;
    canvas->host_data = nullptr;
}

video_canvas_t *ddraw_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height, int)
{
    switching = 1;
    const char *title = canvas->viewport != nullptr && canvas->viewport->title != nullptr
                            ? canvas->viewport->title : "";
    unsigned int w = *width << (canvas->videoconfig->doublesizex ? 1 : 0);
    unsigned int h = *height << (canvas->videoconfig->doublesizey ? 1 : 0);
    int fullscreen = 0;
    resources_get_int("FullscreenEnabled", &fullscreen);

    host_window_t *window = ui_window_create(title, static_cast<int>(w), static_cast<int>(h), fullscreen);
    if (window == nullptr) {
        switching = 0;
        return nullptr;
    }
    int depth = surface_depth(window);
    if (depth < 8) {
        platform_log_error("Cannot lock the surface of the emulation window.");
        ui_window_destroy(window);
        switching = 0;
        return nullptr;
    }
    lib_free(canvas->title);
    canvas->title = lib_strdup(title);
    canvas->width = w;
    canvas->height = h;
    canvas->depth = depth;
    canvas->host_data = new canvas_host_data_t{window};
    canvas->refreshrate = ddraw_measure_refresh_rate(canvas);
    allocate_colors(canvas);
    canvas_list.push_back(canvas);
    switching = 0;
    return canvas;
}

void ddraw_canvas_destroy(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    canvas_list.erase(std::remove(canvas_list.begin(), canvas_list.end(), canvas), canvas_list.end());
    canvas_host_data_t *d = data_of(canvas);
    if (d != nullptr) {
        ui_window_destroy(d->window);
        delete d;
        canvas->host_data = nullptr;
    }
    lib_free(canvas->title);
    canvas->title = nullptr;
    video_canvas_destroy(canvas);
}

void ddraw_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    canvas->width = width << (canvas->videoconfig->doublesizex ? 1 : 0);
    canvas->height = height << (canvas->videoconfig->doublesizey ? 1 : 0);
    int fullscreen = 0;
    resources_get_int("FullscreenEnabled", &fullscreen);
    canvas_host_data_t *d = data_of(canvas);
    if (fullscreen || d == nullptr) {
        return;
    }
    ui_resize_window(d->window, static_cast<int>(canvas->width), static_cast<int>(canvas->height));
}

int ddraw_canvas_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    canvas->palette = palette;
    allocate_colors(canvas);
    return 0;
}

void ddraw_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h)
{
    canvas_host_data_t *d = data_of(canvas);
    if (d == nullptr || switching || canvas->draw_buffer == nullptr || canvas->draw_buffer->draw_buffer == nullptr) {
        return;
    }
    if (canvas->videoconfig->doublesizex) {
        xs *= 2;
        xi *= 2;
        w *= 2;
    }
    if (canvas->videoconfig->doublesizey) {
        ys *= 2;
        yi *= 2;
        h *= 2;
    }
    host_surface_t s{};
    if (host_surface_lock(d->window, &s) < 0) {
        return;
    }
    // The window is the canvas's size; anything beyond its surface is cut away.
    if (xi < static_cast<unsigned int>(s.width) && yi < static_cast<unsigned int>(s.height)) {
        w = std::min(w, static_cast<unsigned int>(s.width) - xi);
        h = std::min(h, static_cast<unsigned int>(s.height) - yi);
        // The renderers take source positions in draw-buffer pixels.
        int sx = static_cast<int>(canvas->videoconfig->doublesizex ? xs / 2 : xs);
        int sy = static_cast<int>(canvas->videoconfig->doublesizey ? ys / 2 : ys);
        video_canvas_render(canvas, s.pixels, static_cast<int>(w), static_cast<int>(h), sx, sy,
                            static_cast<int>(xi), static_cast<int>(yi), s.pitch, s.depth);
    }
    host_surface_unlock(d->window);
    host_surface_present(d->window);
}

video_canvas_t *ddraw_canvas_find(host_window_t *window)
{
    for (video_canvas_t *c : canvas_list) {
        if (data_of(c) != nullptr && data_of(c)->window == window) {
            return c;
        }
    }
    return nullptr;
}

host_window_t *ddraw_canvas_window(video_canvas_t *canvas)
{
    canvas_host_data_t *d = data_of(canvas);
    return d != nullptr ? d->window : nullptr;
}

int ddraw_canvas_count(void)
{
    return static_cast<int>(canvas_list.size());
}

float ddraw_measure_refresh_rate(video_canvas_t *canvas)
{
    canvas_host_data_t *d = data_of(canvas);
    return d != nullptr ? host_window_refresh_rate(d->window) : 0.0f;
}

const video_canvas_host_t ddraw_canvas_host = {
    ddraw_canvas_init, ddraw_canvas_create, ddraw_canvas_destroy, ddraw_canvas_refresh,
    ddraw_canvas_resize, ddraw_canvas_set_palette, nullptr, nullptr,
};

int ddraw_cmdline_options_init(void)
{
    return 0; // "-fullscreen" is registered with the user interface's options
}

int ddraw_video_init(void)
{
    video_canvas_host_set(&ddraw_canvas_host);
    return 0;
}

void ddraw_video_shutdown(void)
{
}
