// The raster engine's set-up, geometry, draw-buffer allocation and lifecycle.
#include "video/raster/raster.h"

#include <cstring>
#include <vector>

#include "framework/lib.h"
#include "video/palette.h"
#include "video/raster/raster_resources.h"
#include "video/video_canvas.h"
#include "video/video_canvas_host.h"

// The rasters that were realised, in realisation order.
static std::vector<raster_t *> raster_list;

// Width of one buffer line in pixels, a byte each: the screen plus the margins on both sides. A
// screen of 384 with margins of 8 and 16 gives 408.
unsigned int raster_calc_line_size(const raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    return g->screen_width + g->extra_offscreen_border_left + g->extra_offscreen_border_right;
}

unsigned int raster_calc_buffer_row(const raster_t *raster, unsigned int line)
{
    const geometry_t *g = raster->geometry;
    if (g->last_displayed_line >= g->screen_height && line < g->first_displayed_line) {
        return line + g->screen_height;
    }
    return line;
}

// The result is an index into modes->modes; the idle mode overrides video_mode while
// draw_idle_state is set.
int raster_current_mode(const raster_t *raster)
{
    return raster->draw_idle_state ? raster->modes->idle_mode : raster->video_mode;
}

void raster_free_frame_buffer(raster_t *raster)
{
    video_canvas_t *canvas = raster->canvas;
    draw_buffer_t *db = canvas->draw_buffer;
    // Lets raster_realloc_frame_buffer call this before anything has been allocated.
    if (db->draw_buffer == nullptr) {
        return;
    }
    if (canvas->video_draw_buffer_callback != nullptr) {
        canvas->video_draw_buffer_callback->draw_buffer_free(canvas, db->draw_buffer);
    } else {
        // draw_buffer points one line into the block, so the block has to be freed through
        // allocation.
        lib_free(db->allocation);
    }
    db->draw_buffer = nullptr;
    db->allocation = nullptr;
}

int raster_realloc_frame_buffer(raster_t *raster)
{
    video_canvas_t *canvas = raster->canvas;
    const geometry_t *g = raster->geometry;
    draw_buffer_t *db = canvas->draw_buffer;

    // The old buffer goes before the new one is made, so the picture is lost, and a failing
    // callback below leaves no old buffer to return to.
    raster_free_frame_buffer(raster);

    const unsigned int width = raster_calc_line_size(raster);
    unsigned int height = g->screen_height;
    if (g->last_displayed_line >= g->screen_height) {
        height = g->last_displayed_line + 1;
    }

    // With a zero width or height no draw buffer is made, and the call still succeeds.
    if (width > 0 && height > 0) {
        video_draw_buffer_callback_t *cb = canvas->video_draw_buffer_callback;
        if (cb != nullptr) {
            unsigned int pitch = 0;
            if (cb->draw_buffer_alloc(canvas, &db->draw_buffer, width, height, &pitch) != 0) {
                return -1;
            }
            // The callback decides the distance between rows, which need not equal the width; in
            // the buffer allocated below they follow each other directly.
            db->draw_buffer_pitch = pitch;
        } else {
            // height + 1 lines, with one more guard line in front: the renderers read the
            // neighbours of a rectangle, the line above the first one included.
            db->allocation = static_cast<uint8_t *>(
                lib_calloc(static_cast<size_t>(height + 2) * width, 1));
            // At width 408 and height 312 the block holds 314 lines and row 0 starts at byte 408,
            // so a read of the row above it stays inside the block.
            db->draw_buffer = db->allocation + width;
            db->draw_buffer_pitch = width;
        }
        db->draw_buffer_width = width;
        db->draw_buffer_height = height;
        if (cb != nullptr) {
            cb->draw_buffer_clear(canvas, db->draw_buffer, 0, width, height,
                                  db->draw_buffer_pitch);
        } else {
            std::memset(db->draw_buffer, 0, static_cast<size_t>(width) * height);
        }
    }

    // This line follows the new width too, since sprites outside the display are drawn into it as
    // into a normal line.
    lib_free(raster->offscreen_line);
    raster->offscreen_line = static_cast<uint8_t *>(lib_calloc(width > 0 ? width : 1, 1));
    return 0;
}

// Puts the drawing state back to its start values but leaves the cache, the colours and the
// display window alone. The change lists are emptied, not freed, so raster->changes must already
// exist.
void raster_reset(raster_t *raster)
{
    raster_changes_t *c = raster->changes;
    raster_change_list_remove_all(&c->background);
    raster_change_list_remove_all(&c->foreground);
    raster_change_list_remove_all(&c->border);
    raster_change_list_remove_all(&c->sprites);
    raster_change_list_remove_all(&c->next_line);
    c->have_on_this_line = 0;

    raster->draw_idle_state = 0;
    raster->ycounter = 0;
    raster->current_line = 0;
    raster->yscroll = 0;
    raster->xscroll = 0;
    raster->fg_xscroll_shift = 0;
    raster->bg_xscroll_shift = 0;
    raster->skip_frame = 0;
    raster->blank_off = 0;
    raster->blank_this_line = 0;
    raster->force_border_line = 0;
    raster->open_right_border = 0;
    raster->open_left_border = 0;
    raster->border_off = 0;
    raster->blank = 0;
    raster->video_mode = 0;
}

// raster->canvas must be set before this call, because the viewport and the geometry are fetched
// from it at the end.
int raster_init(raster_t *raster, unsigned int num_modes)
{
    raster->modes = static_cast<raster_modes_t *>(lib_malloc(sizeof(raster_modes_t)));
    raster_modes_init(raster->modes, static_cast<int>(num_modes));
    raster->update_area = raster_update_area_new();
    raster->changes = raster_changes_init();
    raster_reset(raster);

    // The null cache makes the first raster_set_geometry build one, whatever height it is given.
    raster->cache = nullptr;
    raster->cache_lines = 0;
    raster->cache_enabled = 0;
    raster->dont_cache = 1;
    raster->num_cached_lines = 0;
    raster->display_ystart = 0;
    raster->display_ystop = 0;
    raster->display_xstart = 0;
    raster->display_xstop = 0;
    raster->offscreen_line = nullptr;
    raster->draw_buffer_line = nullptr;
    raster->border_color = 0;
    raster->background_color = 0;
    raster->overscan_background_color = 0;
    raster->xscroll_color = 0;
    std::memset(raster->gfx_msk, 0, sizeof(raster->gfx_msk));
    std::memset(raster->zero_gfx_msk, 0, sizeof(raster->zero_gfx_msk));

    // Both pointers lead into data shared with the canvas, so raster_set_geometry changes the
    // canvas's geometry directly.
    video_viewport_get(raster->canvas, &raster->viewport, &raster->geometry);
    raster->canvas->initialized = 1;
    raster->viewport->update_canvas = 1;
    raster->realized = 0;
    return 0;
}

void raster_set_geometry(raster_t *raster, unsigned int canvas_width,
                         unsigned int canvas_height, unsigned int screen_width,
                         unsigned int screen_height, unsigned int gfx_width,
                         unsigned int gfx_height, unsigned int text_width,
                         unsigned int text_height, unsigned int gfx_position_x,
                         unsigned int gfx_position_y, int gfx_area_moves,
                         unsigned int first_displayed_line, unsigned int last_displayed_line,
                         unsigned int extra_offscreen_border_left,
                         unsigned int extra_offscreen_border_right)
{
    geometry_t *g = raster->geometry;

    // The cache has one entry per screen line, so a new height means a new cache. The entries are
    // shut down first because the array holds the only pointers to their masks. All this happens
    // before screen_height is overwritten below, as the test needs the old value.
    if (g->screen_height != screen_height || raster->cache == nullptr) {
        raster_cache_entries_shutdown(raster);
        raster_cache_realloc(raster, screen_height);
        raster_cache_entries_init(raster);
    }

    // Stored before the buffer is reallocated, since the row count is worked out from
    // last_displayed_line.
    g->first_displayed_line = first_displayed_line;
    g->last_displayed_line = last_displayed_line;

    if (g->screen_width != screen_width || g->screen_height != screen_height
        || g->extra_offscreen_border_left != extra_offscreen_border_left
        || g->extra_offscreen_border_right != extra_offscreen_border_right) {
        g->screen_width = screen_width;
        g->screen_height = screen_height;
        g->extra_offscreen_border_left = extra_offscreen_border_left;
        g->extra_offscreen_border_right = extra_offscreen_border_right;
        raster_realloc_frame_buffer(raster);
    }

    g->gfx_width = gfx_width;
    g->gfx_height = gfx_height;
    g->text_columns = text_width;
    g->text_rows = text_height;
    g->gfx_position_x = gfx_position_x;
    g->gfx_position_y = gfx_position_y;
    g->gfx_area_moves = gfx_area_moves;

    // raster_realize passes this visible size to the host canvas, so the geometry has to be set
    // before it runs.
    raster->canvas->draw_buffer->visible_width = canvas_width;
    raster->canvas->draw_buffer->visible_height = canvas_height;
}

void raster_set_title(raster_t *raster, const char *title)
{
    char *t = string_format("Sorrel: %s emulator", title);
    video_viewport_title_set(raster->canvas, t);
    lib_free(t);
}

int raster_realize(raster_t *raster)
{
    raster->realized = 1;
    // With video disabled there is no host canvas, but the draw buffer is still allocated below.
    if (!video_disabled_mode()) {
        draw_buffer_t *db = raster->canvas->draw_buffer;
        video_canvas_t *created =
            video_canvas_host_create(raster->canvas, &db->visible_width, &db->visible_height, 1);
        if (created == nullptr) {
            return -1;
        }
        // From here on the returned canvas is used; the draw buffer must be allocated after this,
        // as it is reached through raster->canvas.
        raster->canvas = created;
        video_canvas_mark_created(created);
    }
    if (raster_realloc_frame_buffer(raster) < 0) {
        return -1;
    }
    video_viewport_resize(raster->canvas);
    video_canvas_refresh_all(raster->canvas);
    // Added last, so raster_rebuild_all_canvases does not visit a raster that failed above.
    raster_list.push_back(raster);
    return 0;
}

// Releases what set-up, geometry and realisation built. The frame buffer goes first because
// freeing it needs the canvas, which is destroyed near the end.
void raster_shutdown(raster_t *raster)
{
    raster_free_frame_buffer(raster);
    raster_cache_entries_shutdown(raster);
    lib_free(raster->cache);
    raster->cache = nullptr;
    raster->cache_lines = 0;
    raster_modes_shutdown(raster->modes);
    lib_free(raster->modes);
    raster->modes = nullptr;
    raster_changes_shutdown(raster->changes);
    raster->changes = nullptr;
    lib_free(raster->offscreen_line);
    raster->offscreen_line = nullptr;
    raster_update_area_free(raster->update_area);
    raster->update_area = nullptr;
    raster_resources_chip_shutdown(raster);
    if (raster->canvas != nullptr) {
        palette_free(raster->canvas->palette);
        raster->canvas->palette = nullptr;
        video_canvas_host_destroy(raster->canvas);
        raster->canvas = nullptr;
    }
    for (auto it = raster_list.begin(); it != raster_list.end(); ++it) {
        if (*it == raster) {
            // erase invalidates the iterator, so the loop has to stop here.
            raster_list.erase(it);
            break;
        }
    }
}

void raster_skip_frame(raster_t *raster, int skip)
{
    raster->skip_frame = skip;
}

// Drops the claim that lines are cached; the entries stay allocated and keep their contents.
void raster_force_repaint(raster_t *raster)
{
    raster->dont_cache = 1;
    raster->num_cached_lines = 0;
}

void raster_enable_cache(raster_t *raster, int enable)
{
    // Switching in either direction forces a repaint, so no line counted as cached under the old
    // setting is relied on.
    raster->cache_enabled = enable;
    raster_force_repaint(raster);
}

void raster_set_canvas_refresh(raster_t *raster, int enable)
{
    raster->viewport->update_canvas = enable;
}

void raster_rebuild_all_canvases(void)
{
    for (raster_t *raster : raster_list) {
        video_canvas_t *canvas = raster->canvas;
        // If the host refuses the palette, this raster is skipped without a repaint or resize and
        // the loop goes on with the next. A raster without a palette is still resized.
        if (canvas->palette != nullptr
            && video_canvas_host_set_palette(canvas, canvas->palette) < 0) {
            continue;
        }
        raster_force_repaint(raster);
        video_canvas_host_resize(canvas, canvas->draw_buffer->visible_width,
                                 canvas->draw_buffer->visible_height);
        video_viewport_resize(canvas);
    }
}
