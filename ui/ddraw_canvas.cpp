// The video layer's canvases realised as host windows with surfaces.
#include "ui/ddraw_canvas.h"

#include <algorithm>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "system/host.h"
#include "system/platform_log.h"
#include "ui/ui.h"
#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

namespace {

// The record behind a canvas's host_data, made once ddraw_canvas_create has a usable window and
// deleted in ddraw_canvas_destroy. A null host_data therefore means a canvas without a window,
// which the functions below test for through data_of.
struct canvas_host_data_t {
    host_window_t *window;
};

// Holds the canvases whose setup has succeeded, without owning them; ddraw_canvas_find searches it
// to get from a window back to its canvas.
std::vector<video_canvas_t *> canvas_list;
int switching; // a canvas is being set up: no drawing into it

canvas_host_data_t *data_of(video_canvas_t *canvas)
{
    return canvas != nullptr ? static_cast<canvas_host_data_t *>(canvas->host_data) : nullptr;
}

// Locks the surface just to learn its depth, which the lock fills in. A failed lock gives -1, so
// the caller's single test for less than 8 catches it as well.
int surface_depth(host_window_t *window)
{
    host_surface_t s{};
    if (host_surface_lock(window, &s) < 0) {
        return -1;
    }
    host_surface_unlock(window);
    return s.depth;
}

// Brings the renderer's colour values in line with the canvas's depth and palette. It runs at
// creation and again on a palette change, and canvas->depth must be set before it.
void allocate_colors(video_canvas_t *canvas)
{
    const int depth = canvas->depth;
    // Each component value loses the low bits its mask has no room for and moves into place. At
    // depth 16 red has shift 11 and loss 3, so i = 200 gives 200 >> 3 = 25 and 25 << 11 = 0xc800.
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
        // An 8-bit pixel is an index, so entry j is written as j itself; deeper surfaces take the
        // packed colour.
        uint32_t value = depth > 8 ? ddraw_pixel_value(f, e.red, e.green, e.blue) : j;
        video_render_setphysicalcolor(canvas->videoconfig, static_cast<int>(j), value, depth);
    }
}

} // namespace

// ---- Pixel formats ----------------------------------------------------------------------

ddraw_pixel_format_t ddraw_pixel_format(int depth)
{
    // Depth 15 has five bits for each component and 16 gives green a sixth. Depth 8 has empty
    // masks because its pixels are indices, and a depth not listed, such as 24 or 32, gets eight
    // bits for each component.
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

// The shift is the position of the mask's lowest set bit, the loss the number of low bits of an
// 8-bit component that do not fit: 0x07e0 gives shift 5 and six ones, so loss 2. The ones must be
// contiguous, because counting stops at the first gap.
void ddraw_mask_shift_loss(uint32_t mask, int *shift, int *loss)
{
    int s = 0;
    int ones = 0;
    // In an empty mask the search for a set bit would find nothing to stop at. Skipping it yields
    // shift 0 and loss 8, with which ddraw_pixel_value turns a component into 0.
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

// The three parts can be added because the masks do not overlap. At depth 16 the colour (255, 128,
// 0) becomes 0xf800 + 0x0400 + 0 = 0xfc00.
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
    // The index is read as three bits red, three green, two blue, each stretched to 0-255. Index
    // 73 is 010 010 01, which gives red 72, green 72 and blue 85.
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

// Returns the canvas, or null with the window gone and the canvas's fields as they were, so a
// failure leaves the caller nothing to undo here. The sizes are only read through the pointers.
video_canvas_t *ddraw_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height, int)
{
    // The flag is shared by all canvases: each way out has to clear it, or fill_black and
    // canvas_blit would go on refusing to draw.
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
    // The record has to be in place before the next line, which looks up the window through it and
    // would otherwise get a rate of 0.
    canvas->host_data = new canvas_host_data_t{window};
    canvas->refreshrate = ddraw_measure_refresh_rate(canvas);
    allocate_colors(canvas);
    // Until this point ddraw_canvas_find does not know the window, so a paint request that arrives
    // during setup ends without drawing.
    canvas_list.push_back(canvas);
    switching = 0;
    return canvas;
}

void ddraw_canvas_destroy(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    // The canvas leaves the list before its window goes, so a paint that arrives during the
    // destruction finds no canvas.
    canvas_list.erase(std::remove(canvas_list.begin(), canvas_list.end(), canvas), canvas_list.end());
    canvas_host_data_t *d = data_of(canvas);
    if (d != nullptr) {
        ui_window_destroy(d->window);
        delete d;
        canvas->host_data = nullptr;
    }
    lib_free(canvas->title);
    canvas->title = nullptr;
    // This comes last because the steps above still use the canvas's fields.
    video_canvas_destroy(canvas);
}

void ddraw_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    canvas->width = width << (canvas->videoconfig->doublesizex ? 1 : 0);
    canvas->height = height << (canvas->videoconfig->doublesizey ? 1 : 0);
    int fullscreen = 0;
    resources_get_int("FullscreenEnabled", &fullscreen);
    canvas_host_data_t *d = data_of(canvas);
    // In fullscreen the new size is recorded but the window is left as it is.
    if (fullscreen || d == nullptr) {
        return;
    }
    ui_resize_window(d->window, static_cast<int>(canvas->width), static_cast<int>(canvas->height));
}

int ddraw_canvas_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    // The pointer is kept, not a copy, so the palette has to stay valid while the canvas refers to
    // it.
    canvas->palette = palette;
    allocate_colors(canvas);
    return 0;
}

namespace {

// Where the canvas's picture lies in its window: the client area's size and the offset of
// the picture's top-left corner, centred in the client area above the status bar (negative
// when the window is smaller than the picture).
struct placement_t {
    int client_width, client_height;
    int x, y;
};

// With a client area of 800x600, a slot of 640x480 and a status bar 20 high, x is 160 / 2 = 80 and
// y is 100 / 2 = 50. When false is returned the placement is not complete and must not be used.
bool placement_of(host_window_t *window, placement_t *p)
{
    int slot_width = 0, slot_height = 0;
    if (ui_window_slot_size(window, &slot_width, &slot_height) < 0 ||
        host_window_client_size(window, &p->client_width, &p->client_height) < 0) {
        return false;
    }
    p->x = (p->client_width - slot_width) / 2;
    p->y = (p->client_height - ui_statusbar_height() - slot_height) / 2;
    return true;
}

// Rounds up to whole bytes, so 15 takes (15 + 7) / 8 = 2 bytes just as 16 does.
int bytes_per_pixel(int depth)
{
    return (depth + 7) / 8;
}

// Fills a client rectangle black.
void fill_black(host_window_t *window, int x, int y, int w, int h)
{
    if (switching) {
        return;
    }
    host_surface_t s{};
    if (host_surface_lock(window, &s) < 0) {
        return;
    }
    // The rectangle is cut to the surface, since the rows are written straight into its memory; x0
    // < x1 in the loop keeps the fill length from going negative.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, s.width), y1 = std::min(y + h, s.height);
    const int bpp = bytes_per_pixel(s.depth);
    for (int row = y0; row < y1 && x0 < x1; row++) {
        std::fill_n(s.pixels + row * s.pitch + x0 * bpp, static_cast<size_t>((x1 - x0) * bpp), uint8_t{0});
    }
    host_surface_unlock(window);
    host_surface_present(window);
}

// Renders the picture from source (xs, ys) in window pixels (draw-buffer pixels doubled in
// each doubled direction) into the client area at (xt, yt), w x h, cut to the surface.
// A minimised window is never drawn.
void canvas_blit(video_canvas_t *canvas, host_window_t *window, int xs, int ys, int xt, int yt, int w, int h)
{
    if (switching || host_window_minimized(window)) {
        return;
    }
    host_surface_t s{};
    if (host_surface_lock(window, &s) < 0) {
        return;
    }
    // What sticks out on the left is skipped in the source too, so the rest stays in place: xt =
    // -20, xs = 10, w = 100 becomes xt = 0, xs = 30, w = 80.
    if (xt < 0) {
        xs -= xt;
        w += xt;
        xt = 0;
    }
    if (yt < 0) {
        ys -= yt;
        h += yt;
        yt = 0;
    }
    w = std::min(w, s.width - xt);
    h = std::min(h, s.height - yt);
    if (w > 0 && h > 0) {
        // The doubling renderers take the half of a source pixel from the target's lowest
        // bit: where the two differ, the target moves one pixel in coordinates and the
        // pointer one pixel the other way, so the same place is drawn from the other half
        // (left where it can, since the renderers take no negative target).
        uint8_t *target = s.pixels;
        // With xt = 81 and xs = 10 the lowest bits differ, so xt becomes 80 and the pointer moves
        // one pixel right: the same screen pixel is written, but as the first half of source pixel
        // 5.
        if (canvas->videoconfig->doublesizex && ((xt ^ xs) & 1)) {
            const int step = xt > 0 ? -1 : 1;
            xt += step;
            target -= step * bytes_per_pixel(s.depth);
        }
        if (canvas->videoconfig->doublesizey && ((yt ^ ys) & 1)) {
            const int step = yt > 0 ? -1 : 1;
            yt += step;
            target -= step * s.pitch;
        }
        // Halving has to wait until the parity tests above are done, because it drops the bit they
        // compare.
        if (canvas->videoconfig->doublesizex) {
            xs /= 2;
        }
        if (canvas->videoconfig->doublesizey) {
            ys /= 2;
        }
        video_canvas_render(canvas, target, w, h, xs, ys, xt, yt, s.pitch, s.depth);
    }
    host_surface_unlock(window);
    host_surface_present(window);
}

} // namespace

void ddraw_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h)
{
    canvas_host_data_t *d = data_of(canvas);
    if (d == nullptr || canvas->draw_buffer == nullptr || canvas->draw_buffer->draw_buffer == nullptr) {
        return;
    }
    // The arguments come in draw-buffer pixels while the placement is in window pixels, so
    // doubling precedes adding the offset. In a doubled direction xi = 5 with p.x = 80 lands at
    // 90.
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
    placement_t p;
    if (!placement_of(d->window, &p)) {
        return;
    }
    canvas_blit(canvas, d->window, static_cast<int>(xs), static_cast<int>(ys), static_cast<int>(xi) + p.x,
                static_cast<int>(yi) + p.y, static_cast<int>(w), static_cast<int>(h));
}

void ddraw_canvas_paint(host_window_t *window, int x, int y, int w, int h)
{
    video_canvas_t *canvas = ddraw_canvas_find(window);
    placement_t p;
    if (canvas == nullptr || !placement_of(window, &p)) {
        return;
    }
    const viewport_t *vp = canvas->viewport;
    const draw_buffer_t *db = canvas->draw_buffer;
    // Without a picture to show the whole rectangle still has to be painted, so it turns black.
    if (vp == nullptr || db == nullptr || db->draw_buffer == nullptr) {
        fill_black(window, x, y, w, h);
        return;
    }
    const int sx = canvas->videoconfig->doublesizex ? 2 : 1;
    const int sy = canvas->videoconfig->doublesizey ? 2 : 1;
    const int border = canvas->geometry != nullptr ? static_cast<int>(canvas->geometry->extra_offscreen_border_left) : 0;

    // The picture's edges in window pixels of the draw buffer.
    const int left = (static_cast<int>(vp->first_x) + border - static_cast<int>(vp->x_offset)) * sx;
    const int right = std::min(left + static_cast<int>(db->visible_width) * sx, static_cast<int>(db->draw_buffer_width) * sx);
    const int top = (static_cast<int>(vp->first_line) - static_cast<int>(vp->y_offset)) * sy;
    const int bottom = (static_cast<int>(vp->last_line) - static_cast<int>(vp->y_offset) + 1) * sy;
    const int limit = std::min(static_cast<int>(db->draw_buffer_height) * sy, top + static_cast<int>(db->visible_height) * sy);

    // The update rectangle in those coordinates.
    int ix = x + left - p.x;
    // Maps the client position to the picture: the client row p.y shows the row top. With top = 16
    // and p.y = 50, y = 0 gives iy = -34, which lies in the black area above.
    int iy = y + top - p.y;
    // Everything goes black first, so the parts the cuts below remove need no painting of their
    // own.
    fill_black(window, x, y, w, h);
    if (!(left < ix + w && ix < right && top < iy + h && iy < limit)) {
        return;
    }
    // The start moves by as much as the size shrinks, which leaves the far edge iy + h in place
    // for the later cuts. From iy = -34 and top = 16, y moves down 50 and h loses 50.
    if (iy < top) {
        h -= top - iy;
        y += top - iy;
        iy = top;
    }
    if (ix < left) {
        w -= left - ix;
        x += left - ix;
        ix = left;
    }
    if (iy + h > bottom) {
        h = bottom - iy;
    }
    if (ix + w > right) {
        w = right - ix;
    }
    if (w <= 0 || h <= 0) {
        return;
    }
    canvas_blit(canvas, window, ix, iy, x, y, w, h);
}

// Returns null for a window that belongs to no listed canvas, which ddraw_canvas_paint takes as
// nothing to do.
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

// The entries are positional and must keep the order in which the hook structure declares them;
// the last two hooks are left empty.
const video_canvas_host_ui_hooks_t ddraw_canvas_host = {
    ddraw_canvas_init, ddraw_canvas_create, ddraw_canvas_destroy, ddraw_canvas_refresh,
    ddraw_canvas_resize, ddraw_canvas_set_palette, nullptr, nullptr,
};

int ddraw_cmdline_options_init(void)
{
    return 0; // "-fullscreen" is registered with the user interface's options
}

int ddraw_video_init(void)
{
    video_canvas_host_set_ui_hooks(&ddraw_canvas_host);
    return 0;
}

// Does nothing: windows and their records go canvas by canvas in ddraw_canvas_destroy, and the
// hook table stays installed.
void ddraw_video_shutdown(void)
{
}
