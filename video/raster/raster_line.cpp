// Drawing one raster line: as a border line, from the line cache, in full, or in segments
// between mid-line changes; and the frame flush of the changed area.
#include <algorithm>
#include <cstring>

#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/video_canvas_host.h"
#include "video/video_color.h"

// Draws the current raster line into the draw buffer and hands the changed rectangle to the canvas
// at the end of a frame. raster_line_emulate runs once per line: it picks one of four drawing
// paths, then advances current_line and resets the state that lasts for one line. The paths rely
// on the draw buffer keeping the pixels of earlier frames, so a line that matches its cache entry
// can be left alone. What they do change widens update_area, which raster_update_canvas clips to
// the viewport before the refresh.
static inline void fill_pixels(raster_t *raster, int a, int b, int color)
{
    // Empty spans are normal: with display_xstart at 0, draw_borders asks for 0 to -1. Without
    // this test, a negative length would turn into a huge size_t.
    if (b < a) {
        return;
    }
    std::memset(raster->draw_buffer_line + a, color, static_cast<size_t>(b - a + 1));
}

static inline void add_line_to_area(raster_t *raster, int a, int b)
{
    // The area is kept in buffer rows, the same rows from which raster_line_emulate derives
    // draw_buffer_line, not in raster line numbers.
    const unsigned int y = raster_calc_buffer_row(raster, raster->current_line);
    raster_update_area_add(raster->update_area, static_cast<unsigned int>(a), y,
                           static_cast<unsigned int>(b), y);
}

static inline int screen_width(const raster_t *raster)
{
    return static_cast<int>(raster->geometry->screen_width);
}

// The mode is looked up afresh on each call, so a segment drawn after a change uses the mode that
// the change selected.
static inline raster_modes_def_t *current_mode_def(raster_t *raster)
{
    return &raster->modes->modes[raster_current_mode(raster)];
}

// The scroll gap, then the areas that opened borders (or no border at all) uncover.
static void draw_opened_borders(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    const int gfx_x = static_cast<int>(g->gfx_position_x);
    // With graphics at 32 and xscroll 3, pixels 32 to 34 are filled, as the shifted graphics start
    // at 35.
    if (raster->xscroll > 0) {
        fill_pixels(raster, gfx_x, gfx_x + raster->xscroll - 1, raster->xscroll_color);
    }
    const int color =
        raster->draw_idle_state ? raster->overscan_background_color : raster->xscroll_color;
    // border_off counts as open because draw_borders then paints nothing, and these pixels would
    // keep what an earlier frame left there.
    if (raster->open_left_border || raster->border_off) {
        fill_pixels(raster, 0, gfx_x + raster->xscroll - 1, color);
    }
    if (raster->open_right_border || raster->border_off) {
        // The graphics move right with xscroll: 32 + 320 + 3 puts the first uncovered pixel at
        // 355.
        const int start = gfx_x + static_cast<int>(g->gfx_width) + raster->xscroll;
        if (screen_width(raster) - start > 0) {
            fill_pixels(raster, start, screen_width(raster) - 1, color);
        }
    }
}

// Must run after the graphics and sprites, so that a closed border covers whatever reaches into
// it. display_xstart is the first pixel right of the left border, display_xstop the first pixel of
// the right one.
static void draw_borders(raster_t *raster)
{
    if (raster->border_off) {
        return;
    }
    if (!raster->open_left_border) {
        fill_pixels(raster, 0, raster->display_xstart - 1, raster->border_color);
    }
    if (!raster->open_right_border) {
        fill_pixels(raster, raster->display_xstop, screen_width(raster) - 1,
                    raster->border_color);
    }
}

// Both ends are inclusive. Neither border_off nor the update area is handled here, so both are up
// to the caller.
void raster_fill_border_span(raster_t *raster, int start_pixel, int end_pixel)
{
    fill_pixels(raster, start_pixel, end_pixel, raster->border_color);
}

// Runs the sprite function on lines whose sprites are not shown, with offscreen_line as the target
// so the picture stays untouched. The offset leaves room for sprite pixels at negative positions.
static void draw_sprites_offscreen(raster_t *raster)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s != nullptr && s->draw_function != nullptr) {
        s->draw_function(raster->offscreen_line + raster->geometry->extra_offscreen_border_left,
                         raster->zero_gfx_msk);
    }
}

static void line_emulate_border(raster_t *raster)
{
    raster_cache_t *entry = &raster->cache[raster->current_line];
    // If the entry already holds a blank line in this border colour, the buffer has the right
    // pixels and neither drawing nor a refresh is needed.
    if (raster->dont_cache || entry->is_dirty || entry->border_color != raster->border_color
        || !entry->blank) {
        entry->border_color = raster->border_color;
        entry->blank = 1;
        entry->is_dirty = 0;
        fill_pixels(raster, 0, screen_width(raster) - 1, raster->border_color);
        add_line_to_area(raster, 0, screen_width(raster) - 1);
    }
    draw_sprites_offscreen(raster);
}

// Redraws the whole line each time; the cache entry only decides how much of it is reported as
// changed.
static void line_emulate_full(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    raster_sprite_status_t *s = raster->sprite_status;

    draw_opened_borders(raster);
    raster_modes_def_t *mode = current_mode_def(raster);
    if (mode->draw_line != nullptr) {
        mode->draw_line();
    }
    if (s != nullptr && s->draw_function != nullptr) {
        s->draw_function(raster->draw_buffer_line, raster->gfx_msk);
    }
    draw_borders(raster);

    raster_cache_t *entry = &raster->cache[raster->current_line];
    // If the borders look as they did and no sprite is active, only the graphics columns are
    // reported. A sprite could reach beyond them, so a nonzero dma_msk forces the full width. The
    // colours are cut to 8 bits because the entry stores them that way.
    if (!raster->dont_cache && (s == nullptr || s->dma_msk == 0) && !entry->is_dirty
        && !entry->blank && entry->border_color == raster->border_color
        && entry->open_left_border == raster->open_left_border
        && entry->open_right_border == raster->open_right_border
        && entry->overscan_background_color
               == static_cast<uint8_t>(raster->overscan_background_color)
        && entry->xscroll_color == static_cast<uint8_t>(raster->xscroll_color)) {
        add_line_to_area(raster, static_cast<int>(g->gfx_position_x),
                         static_cast<int>(g->gfx_position_x + g->gfx_width) - 1);
    } else {
        entry->blank = 0;
        entry->is_dirty = 0;
        entry->border_color = raster->border_color;
        entry->open_left_border = raster->open_left_border;
        entry->open_right_border = raster->open_right_border;
        entry->overscan_background_color =
            static_cast<uint8_t>(raster->overscan_background_color);
        entry->xscroll_color = static_cast<uint8_t>(raster->xscroll_color);
        add_line_to_area(raster, 0, screen_width(raster) - 1);
    }
}

// Skips the redraw when the line's state matches its entry, and otherwise refills the entry and
// draws from it. raster_line_emulate comes here only with both side borders closed.
static void line_emulate_cached(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    raster_cache_t *entry = &raster->cache[raster->current_line];
    const int mode = raster_current_mode(raster);
    const int n = static_cast<int>(raster->current_line) - static_cast<int>(g->gfx_position_y)
                  - raster->yscroll - 1;

    // A blank entry never matches, since the buffer then holds plain border whatever the other
    // fields say.
    if (!entry->is_dirty && !raster->dont_cache && entry->n == n
        && entry->xscroll == raster->xscroll && entry->video_mode == mode
        && entry->ycounter == raster->ycounter && entry->border_color == raster->border_color
        && entry->display_xstart == raster->display_xstart
        && entry->display_xstop == raster->display_xstop
        && entry->xscroll_color == static_cast<uint8_t>(raster->xscroll_color)
        && entry->overscan_background_color
               == static_cast<uint8_t>(raster->overscan_background_color)
        && !entry->blank && !entry->open_left_border && !entry->open_right_border) {
        int xs = 0, xe = 0;
        // Matching state says nothing about the line's contents, so the hook looks at those and
        // returns nonzero with the span to report.
        if (raster->refresh_cached_line != nullptr && raster->refresh_cached_line(raster, &xs, &xe)) {
            add_line_to_area(raster, xs, xe);
        }
        entry->is_dirty = 0;
        return;
    }

    entry->n = n;
    entry->xscroll = raster->xscroll;
    entry->video_mode = mode;
    entry->ycounter = raster->ycounter;
    entry->border_color = raster->border_color;
    entry->display_xstart = raster->display_xstart;
    entry->display_xstop = raster->display_xstop;
    entry->xscroll_color = static_cast<uint8_t>(raster->xscroll_color);
    entry->overscan_background_color = static_cast<uint8_t>(raster->overscan_background_color);
    entry->open_left_border = raster->open_left_border;
    entry->open_right_border = raster->open_right_border;
    entry->blank = 0;

    draw_opened_borders(raster);
    if (raster->sprite_status != nullptr && raster->fill_sprite_cache != nullptr) {
        // The span from the hook is not used, because this path reports the full width anyway.
        int sxs = 0, sxe = 0;
        raster->fill_sprite_cache(raster, entry, &sxs, &sxe);
    }
    raster_modes_def_t *def = &raster->modes->modes[mode];
    // The span starts as all text columns, so a mode without fill_cache still draws its whole row;
    // fill_cache may change it.
    int xs = 0, xe = static_cast<int>(g->text_columns) - 1;
    if (def->fill_cache != nullptr) {
        def->fill_cache(entry, &xs, &xe, 1);
    }
    if (def->draw_line_cached != nullptr) {
        def->draw_line_cached(entry, xs, xe);
    }
    if (raster->sprite_status != nullptr && raster->draw_sprites_cached != nullptr) {
        raster->draw_sprites_cached(raster, entry);
    }
    draw_borders(raster);
    add_line_to_area(raster, 0, screen_width(raster) - 1);
    entry->is_dirty = 0;
}

// Draws the line layer by layer: background, foreground, sprites, border. Each layer walks its own
// list, draws up to the next position with the old values, then applies the store. A change at 100
// gives 0 to 99 in the old state and the rest in the new one.
static void line_emulate_changes(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    raster_changes_t *changes = raster->changes;
    const int sw = screen_width(raster);
    const int saved_video_mode = raster->video_mode;
    const int saved_idle_state = raster->draw_idle_state;

    // Background.
    {
        raster_change_list_t *list = &changes->background;
        int x = 0;
        for (int i = 0; i < list->count; i++) {
            const int pos = list->actions[i].where;
            // Several changes at one position draw nothing between them; they are just applied in
            // turn.
            if (x < pos) {
                raster_modes_def_t *def = current_mode_def(raster);
                if (def->draw_background != nullptr) {
                    def->draw_background(x, pos - 1);
                }
                x = pos;
            }
            raster_change_list_apply(&list->actions[i]);
        }
        if (x <= sw - 1) {
            raster_modes_def_t *def = current_mode_def(raster);
            if (def->draw_background != nullptr) {
                def->draw_background(x, sw - 1);
            }
        }
    }

    // The foreground list carries the same mode changes.
    raster->video_mode = saved_video_mode;
    // The background pass has left both fields at their end-of-line values, while the foreground
    // must start from those at the line's start.
    raster->draw_idle_state = saved_idle_state;

    // Foreground.
    {
        raster_change_list_t *list = &changes->foreground;
        const int cols = static_cast<int>(g->text_columns);
        int c = 0;
        for (int i = 0; i < list->count; i++) {
            const int pos = list->actions[i].where;
            if (c < pos) {
                raster_modes_def_t *def = current_mode_def(raster);
                if (def->draw_foreground != nullptr) {
                    def->draw_foreground(c, pos - 1);
                }
                c = pos;
            }
            // Cleared before the store, not after it, so a shift set by an entry holds for the
            // segment that follows and ends at the next entry.
            raster->fg_xscroll_shift = 0;
            raster_change_list_apply(&list->actions[i]);
        }
        if (c <= cols - 1) {
            raster_modes_def_t *def = current_mode_def(raster);
            if (def->draw_foreground != nullptr) {
                def->draw_foreground(c, cols - 1);
            }
        }
        raster->fg_xscroll_shift = 0;
    }

    // Sprites.
    {
        raster_change_list_t *list = &changes->sprites;
        raster_sprite_status_t *s = raster->sprite_status;
        const bool partial = s != nullptr && s->draw_partial_function != nullptr;
        const int end = sw + static_cast<int>(g->extra_offscreen_border_right) - 1;
        // Sprites are walked over the extra off-screen borders too, so x starts below zero.
        int x = -static_cast<int>(g->extra_offscreen_border_left);
        for (int i = 0; i < list->count; i++) {
            const int pos = list->actions[i].where;
            if (x < pos && partial) {
                s->draw_partial_function(raster->draw_buffer_line, raster->gfx_msk, x, pos - 1);
                x = pos;
            }
            // Applied even without a partial draw function, so the fields still end the line with
            // the right values.
            raster_change_list_apply(&list->actions[i]);
        }
        if (x <= end && partial) {
            s->draw_partial_function(raster->draw_buffer_line, raster->gfx_msk, x, end);
        }
    }

    // Border.
    {
        raster_change_list_t *list = &changes->border;
        // border_off is tested at each fill, so a change to it within the list counts from its
        // position on.
        auto fill = [raster](int a, int b) {
            if (!raster->border_off) {
                fill_pixels(raster, a, b, raster->border_color);
            }
        };
        int i = 0;
        // A blank or forced line is border from edge to edge; an open left border rules that out
        // and takes the other branch.
        if ((raster->blank_this_line || raster->force_border_line)
            && !raster->open_left_border) {
            int x = 0;
            for (; i < list->count; i++) {
                const int pos = list->actions[i].where;
                if (x < pos) {
                    fill(x, pos - 1);
                    x = pos;
                }
                raster_change_list_apply(&list->actions[i]);
            }
            fill(x, sw - 1);
        } else {
            const int xstart = raster->display_xstart;
            if (raster->open_left_border) {
                // Nothing is filled under an open border, but its changes must still be applied
                // before those further right.
                for (; i < list->count && list->actions[i].where <= xstart - 1; i++) {
                    raster_change_list_apply(&list->actions[i]);
                }
            } else {
                int x = 0;
                for (; i < list->count && list->actions[i].where <= xstart - 1; i++) {
                    const int pos = list->actions[i].where;
                    if (x < pos) {
                        fill(x, pos - 1);
                        x = pos;
                    }
                    raster_change_list_apply(&list->actions[i]);
                }
                if (x <= xstart - 1) {
                    fill(x, xstart - 1);
                }
            }
            if (raster->open_right_border) {
                for (; i < list->count; i++) {
                    raster_change_list_apply(&list->actions[i]);
                }
            } else {
                // Read only now, so a store applied during the left border can still move the
                // right one.
                const int xstop = raster->display_xstop;
                // Changes within the display area draw nothing, but they set the colour in which
                // the right border starts.
                for (; i < list->count && list->actions[i].where <= xstop; i++) {
                    raster_change_list_apply(&list->actions[i]);
                }
                int x = xstop;
                for (; i < list->count; i++) {
                    const int pos = list->actions[i].where;
                    if (x < pos) {
                        fill(x, pos - 1);
                        x = pos;
                    }
                    raster_change_list_apply(&list->actions[i]);
                }
                if (x <= sw - 1) {
                    fill(x, sw - 1);
                }
            }
        }
    }

    raster_change_list_remove_all(&changes->background);
    raster_change_list_remove_all(&changes->foreground);
    raster_change_list_remove_all(&changes->border);
    raster_change_list_remove_all(&changes->sprites);
    changes->have_on_this_line = 0;
    // The entry was not brought up to date with this mixed line, so it must not match when the
    // line is next drawn.
    raster->cache[raster->current_line].is_dirty = 1;
    add_line_to_area(raster, 0, sw - 1);
}

// Draws the current line and moves on to the next. The mid-line changes must be recorded before
// the call, as their lists are used up here.
void raster_line_emulate(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    raster_changes_t *changes = raster->changes;
    const unsigned int line = raster->current_line;
    const unsigned int sh = g->screen_height;
    const unsigned int first = g->first_displayed_line;
    const unsigned int last = g->last_displayed_line;

    raster->draw_buffer_line = raster->canvas->draw_buffer->draw_buffer
                               + g->extra_offscreen_border_left
                               + static_cast<size_t>(raster_calc_line_size(raster))
                                     * raster_calc_buffer_row(raster, line);

    // blank_off overrides blank. The stop test comes second, so equal start and stop lines leave
    // the line blank.
    if (static_cast<int>(line) == raster->display_ystart && (!raster->blank || raster->blank_off)) {
        raster->blank_this_line = 0;
    }
    if (static_cast<int>(line) == raster->display_ystop) {
        raster->blank_this_line = 1;
    }

    const bool displayed = (line >= first && line <= last) || (last >= sh && line <= last - sh);

    if (!displayed) {
        draw_sprites_offscreen(raster);
        // No pixels depend on the positions here, so the stores are simply made in order, after
        // the sprites have used the old values.
        if (changes->have_on_this_line) {
            raster_change_list_apply_all(&changes->background);
            raster_change_list_apply_all(&changes->foreground);
            raster_change_list_apply_all(&changes->border);
            raster_change_list_apply_all(&changes->sprites);
            changes->have_on_this_line = 0;
        }
    } else {
        bool drawn = true;
        // Mid-line changes come first, as none of the other paths reads the lists.
        if (changes->have_on_this_line) {
            line_emulate_changes(raster);
        } else if (!raster->border_off
                   && (raster->blank_this_line || raster->force_border_line)
                   && !raster->open_left_border) {
            line_emulate_border(raster);
            drawn = false;
        } else if (raster->cache_enabled && !raster->open_left_border
                   && !raster->open_right_border) {
            line_emulate_cached(raster);
        } else {
            line_emulate_full(raster);
        }
        // From the next line on, the scroll gap takes the overscan colour. Border lines are left
        // out, as they draw no gap.
        if (drawn && raster->draw_idle_state) {
            raster->xscroll_color = raster->overscan_background_color;
        }
        raster->num_cached_lines++;
        if (raster->num_cached_lines == static_cast<int>(last - first + 1)) {
            raster->dont_cache = 0;
            raster->num_cached_lines = 0;
        }
    }

    raster->current_line++;
    if (raster->current_line == sh) {
        raster->current_line = 0;
        // If the display wraps past the frame's end, its last lines are still to be drawn and the
        // flush waits for the test below.
        if (sh > last) {
            raster_update_canvas(raster);
        }
    }
    if (last >= sh && raster->current_line == last - sh + 1) {
        raster_update_canvas(raster);
    }

    // Applied after drawing and after the step to the new line, so these stores first show there.
    raster_change_list_apply_all(&changes->next_line);

    // A right border left open runs on into the next line's left border. The copy must precede the
    // reset.
    raster->open_left_border = raster->open_right_border;
    raster->open_right_border = 0;
    if (raster->sprite_status != nullptr) {
        // Sprite activity changes only between lines, so one mask holds for the whole line just
        // drawn.
        raster->sprite_status->dma_msk = raster->sprite_status->new_dma_msk;
    }
    raster->force_border_line = 0;
}

// Turns the update area, which has inclusive ends, into source and target positions plus a size.
// xs and ys address the draw buffer, xi and yi the visible canvas.
void raster_update_canvas(raster_t *raster)
{
    video_canvas_t *canvas = raster->canvas;
    viewport_t *viewport = raster->viewport;
    raster_update_area_t *area = raster->update_area;

    // The area is kept on this return, so changes from a skipped frame go out with a later flush.
    if (video_disabled_mode() || raster->skip_frame || !viewport->update_canvas) {
        return;
    }
    if (raster->dont_cache) {
        video_canvas_refresh_all(canvas);
        return;
    }
    if (area->is_null) {
        return;
    }

    int xs = static_cast<int>(area->xs);
    int ys = static_cast<int>(area->ys);
    int w = static_cast<int>(area->xe - area->xs + 1);
    int h = static_cast<int>(area->ye - area->ys + 1);
    int xi = xs - static_cast<int>(viewport->first_x);
    int yi = ys - static_cast<int>(viewport->first_line);

    // The PAL filter spreads colour into neighbouring pixels, so the area grows by 4 on each side
    // and by one row: 100 with width 50 becomes 96 with width 58.
    if (video_render_get_pal_emulation()) {
        xs -= 4;
        xi -= 4;
        w += 8;
        h += 1;
    }
    // Cuts off what lies left of the viewport: xs 10 with first_x 16 gives xi -6, so xs becomes 16
    // and the width shrinks by 6. The rows below work the same way.
    if (xi < 0) {
        xs -= xi;
        w += xi;
        xi = 0;
    }
    if (yi < 0) {
        ys -= yi;
        h += yi;
        yi = 0;
    }
    yi += static_cast<int>(viewport->y_offset);
    // Added after the clipping, because the area counts from the visible line start while the
    // buffer rows begin with the extra border.
    xs += static_cast<int>(raster->geometry->extra_offscreen_border_left);
    xi += static_cast<int>(viewport->x_offset);
    if (xs < 0) {  // never left of the draw buffer
        w += xs;
        xi -= xs;
        xs = 0;
    }

    const int vw = static_cast<int>(canvas->draw_buffer->visible_width);
    const int vh = static_cast<int>(canvas->draw_buffer->visible_height);
    if (xi <= vw && yi <= vh) {
        // At xi 380 with a visible width of 384, a width of 8 is cut to 4. Clipping may leave
        // nothing, hence the test below.
        w = std::min(vw - xi, w);
        h = std::min(vh - yi, h);
        if (w > 0 && h > 0) {
            video_canvas_host_refresh(canvas, static_cast<unsigned int>(xs),
                                      static_cast<unsigned int>(ys),
                                      static_cast<unsigned int>(xi),
                                      static_cast<unsigned int>(yi),
                                      static_cast<unsigned int>(w),
                                      static_cast<unsigned int>(h));
        }
    }
    // Marks the area empty, so the next frame collects only its own changes.
    area->is_null = 1;
}
