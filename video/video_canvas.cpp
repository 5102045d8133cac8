// The video canvas, its draw-buffer record, viewport and geometry, and the centring of the
// visible area in the canvas.
#include "video/video_canvas.h"

#include "framework/lib.h"
#include "framework/startup_flags.h"
#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas_host.h"


// Builds and frees canvases and works out which rectangle of the draw buffer appears where in the
// canvas. A size change runs from video_canvas_resize to video_viewport_resize, which derives the
// viewport from the geometry and the visible size, passes the size to the host and repaints.
// video_canvas_refresh_all turns the viewport into a rectangle for the host, and the headless host
// answers by calling video_canvas_render. Console or ksid mode holds back the refresh and resize
// calls to the host, while the viewport numbers are still computed.
int video_disabled_mode(void)
{
    return console_mode || ksid_mode;
}

// Zeroed memory matters here: with initialized at 0 video_viewport_resize returns at once, and
// with created at 0 video_canvas_palette_set stores a palette without asking the host.
video_canvas_t *video_canvas_init(void)
{
    auto *canvas = static_cast<video_canvas_t *>(lib_calloc(1, sizeof(video_canvas_t)));
    canvas->videoconfig =
        static_cast<video_render_config_t *>(lib_calloc(1, sizeof(video_render_config_t)));
    canvas->draw_buffer = static_cast<draw_buffer_t *>(lib_calloc(1, sizeof(draw_buffer_t)));
    canvas->viewport = static_cast<viewport_t *>(lib_calloc(1, sizeof(viewport_t)));
    canvas->geometry = static_cast<geometry_t *>(lib_calloc(1, sizeof(geometry_t)));
    // Comes last so that the host receives a canvas with its four records already attached.
    video_canvas_host_init(canvas);
    return canvas;
}

float video_canvas_refresh_rate(video_canvas_t *canvas)
{
    return canvas != nullptr ? canvas->refreshrate : 0.0f;
}

// The headless host deletes its surface before it calls this, because host_data cannot be reached
// once the canvas is freed.
int video_canvas_destroy(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return 0;
    }
    lib_free(canvas->videoconfig);
    lib_free(canvas->draw_buffer);
    video_viewport_title_free(canvas->viewport);
    lib_free(canvas->viewport);
    lib_free(canvas->geometry);
    lib_free(canvas);
    return 0;
}

void video_canvas_mark_created(video_canvas_t *canvas)
{
    canvas->created = 1;
}

// xs and ys count draw-buffer pixels, while width, height, xt and yt count target pixels, doubled
// where the canvas doubles. The buffer width serves as the source pitch because a pixel is one
// byte.
void video_canvas_render(video_canvas_t *canvas, uint8_t *trg, int width, int height, int xs,
                         int ys, int xt, int yt, int pitcht, int depth)
{
    video_render_main(canvas->videoconfig, canvas->draw_buffer->draw_buffer, trg, width, height,
                      xs, ys, xt, yt, static_cast<int>(canvas->draw_buffer->draw_buffer_width),
                      pitcht, depth);
}

void video_canvas_refresh_all(video_canvas_t *canvas)
{
    if (video_disabled_mode()) {
        return;
    }
    const viewport_t *viewport = canvas->viewport;
    const geometry_t *geometry = canvas->geometry;
    const draw_buffer_t *db = canvas->draw_buffer;

    unsigned int h = viewport->last_line - viewport->first_line + 1;
    if (h > db->visible_height) {
        h = db->visible_height;
    }
    // Takes the columns from first_x to the right screen edge, then limits them: a screen of 504
    // with first_x 60 leaves 444, cut to 384 if that is the visible width. A screen narrower than
    // the canvas keeps its own width, and x_offset centres it.
    unsigned int w = geometry->screen_width - viewport->first_x;
    if (w > db->visible_width) {
        w = db->visible_width;
    }
    // Buffer lines begin with the extra left border, so the source column is shifted by it; line
    // numbers need no such shift.
    video_canvas_host_refresh(canvas, geometry->extra_offscreen_border_left + viewport->first_x,
                              viewport->first_line, viewport->x_offset, viewport->y_offset, w, h);
}

// The size arrives in window pixels and is halved on each doubled axis, so 768 is stored as 384
// and an odd pixel is dropped. The closing refresh repaints even when the size has not changed.
void video_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    if (canvas->videoconfig->doublesizex) {
        width >>= 1;
    }
    if (canvas->videoconfig->doublesizey) {
        height >>= 1;
    }
    draw_buffer_t *db = canvas->draw_buffer;
    if (db->visible_width != width || db->visible_height != height) {
        db->visible_width = width;
        db->visible_height = height;
        video_viewport_resize(canvas);
    }
    video_canvas_refresh_all(canvas);
}

// On success the canvas takes over the palette and frees the old one; on -1 the caller still owns
// the new one. A null palette changes nothing and counts as success.
int video_canvas_palette_set(video_canvas_t *canvas, palette_t *palette)
{
    if (palette == nullptr) {
        return 0;
    }
    palette_t *old_palette = canvas->palette;
    if (canvas->created) {
        if (video_canvas_host_set_palette(canvas, palette) < 0) {
            // The host may have stored the new pointer before it failed, and the caller is about
            // to free that palette.
            canvas->palette = old_palette;
            return -1;
        }
    }
    canvas->palette = palette;
    // Setting the same palette again must not free the one still in use.
    if (old_palette != nullptr && old_palette != palette) {
        palette_free(old_palette);
    }
    if (canvas->created) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

void video_viewport_get(video_canvas_t *canvas, viewport_t **viewport, geometry_t **geometry)
{
    *viewport = canvas->viewport;
    *geometry = canvas->geometry;
}

void video_viewport_resize(video_canvas_t *canvas)
{
    if (!canvas->initialized) {
        return;
    }
    const geometry_t *g = canvas->geometry;
    viewport_t *v = canvas->viewport;
    const unsigned int width = canvas->draw_buffer->visible_width;
    const unsigned int height = canvas->draw_buffer->visible_height;

    if (g->screen_width > width) {
        v->x_offset = 0;
        if (g->gfx_area_moves) {
            // Centres the whole screen: 504 columns in a canvas of 384 start at column 60.
            v->first_x = (g->screen_width - width) / 2;
        } else {
            v->first_x = g->gfx_position_x;
            if (g->gfx_width < width) {
                // Centres the graphics area instead: at position 104 with width 320 in a canvas of
                // 384, half is 32 and the view starts at column 72.
                const unsigned int half = (width - g->gfx_width) / 2;
                // A graphics area close to the left edge starts the view at 0, not wrapped.
                v->first_x = v->first_x < half ? 0 : v->first_x - half;
            }
        }
    } else {
        v->first_x = 0;
        v->x_offset = (width - g->screen_width) / 2;
    }

    if (g->screen_height > height) {
        v->y_offset = 0;
        if (g->gfx_area_moves) {
            v->first_line = (g->screen_height - height) / 2;
        } else {
            v->first_line = g->gfx_position_y;
            if (g->gfx_height < height) {
                if (g->gfx_position_y < height - g->gfx_height) {
                    v->first_line = 0;
                } else {
                    v->first_line = g->gfx_position_y - (height - g->gfx_height) / 2;
                }
            }
        }
        v->last_line = v->first_line + height - 1;
    } else {
        v->first_line = 0;
        v->y_offset = (height - g->screen_height) / 2;
        v->last_line = g->screen_height - 1;
    }

    if ((v->first_line < g->first_displayed_line && v->last_line < g->last_displayed_line)
        || (v->first_line > g->first_displayed_line && v->last_line > g->last_displayed_line)) {
        v->first_line = g->first_displayed_line;
        v->last_line = g->first_displayed_line + height - 1;
    }

    if (!video_disabled_mode()) {
        // The host must resize before the refresh below: the headless surface is cleared by it,
        // and the refresh then draws into the new size.
        video_canvas_host_resize(canvas, width, height);
    }
    video_canvas_refresh_all(canvas);
}

void video_viewport_title_set(video_canvas_t *canvas, const char *title)
{
    viewport_t *v = canvas->viewport;
    lib_free(v->title);
    v->title = lib_strdup(title);
}

void video_viewport_title_free(viewport_t *viewport)
{
    if (viewport == nullptr) {
        return;
    }
    lib_free(viewport->title);
    viewport->title = nullptr;
}
