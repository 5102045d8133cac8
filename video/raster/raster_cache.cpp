// The line cache and its sprite part.
#include "video/raster/raster_cache.h"

#include <algorithm>
#include <cstring>

#include "framework/lib.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"

// Remembers for each raster line what was last drawn there, so that an unchanged line need not be
// drawn again. raster_refresh_cached_line leads: it compares the sprites with the line's entry,
// lets the video mode compare the graphics, and on a change redraws the line in layers and reports
// the pixel range. Sprite collisions are kept in the entry too, so an undrawn line can still
// deliver them. To change the number of lines, shut the entries down, reallocate the array and
// initialise the entries, in that order.
void raster_cache_entry_init(raster_t *raster, raster_cache_t *entry)
{
    // This wipes the mask pointer without freeing it, so an entry already in use must go through
    // raster_cache_entry_shutdown first.
    std::memset(entry, 0, sizeof(*entry));
    raster_sprite_status_t *s = raster->sprite_status;
    if (s != nullptr) {
        for (int i = 0; i < 8; i++) {
            s->cache_clear_function(&entry->sprites[i]);
        }
        // Without sprites no mask is allocated and the pointer stays null.
        entry->gfx_msk = static_cast<uint8_t *>(lib_calloc(RASTER_GFX_MSK_SIZE, 1));
    }
    // Nothing has been drawn for this line yet, so its contents must not pass as current.
    entry->is_dirty = 1;
}

void raster_cache_entry_shutdown(raster_cache_t *entry)
{
    lib_free(entry->gfx_msk);
    entry->gfx_msk = nullptr;
}

void raster_cache_entries_init(raster_t *raster)
{
    for (unsigned int i = 0; i < raster->cache_lines; i++) {
        raster_cache_entry_init(raster, &raster->cache[i]);
    }
}

void raster_cache_entries_shutdown(raster_t *raster)
{
    if (raster->cache == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < raster->cache_lines; i++) {
        raster_cache_entry_shutdown(&raster->cache[i]);
    }
}

void raster_cache_realloc(raster_t *raster, unsigned int screen_height)
{
    // Nothing is carried over to the new array, and the masks must have been released already, as
    // their pointers vanish with the old one.
    lib_free(raster->cache);
    raster->cache = static_cast<raster_cache_t *>(
        lib_calloc(screen_height > 0 ? screen_height : 1, sizeof(raster_cache_t)));
    // A height of 0 still allocates one record, but the count stays 0, so the loops over the
    // entries skip it.
    raster->cache_lines = screen_height;
}

// Gives the first pixel right of the sprite: at x 100 that is 124, or 148 when expanded.
static int sprite_extent_end(int x, int x_expanded)
{
    return x + (x_expanded ? 48 : 24);
}

int raster_fill_sprite_cache(raster_t *raster, raster_cache_t *entry, int *xs, int *xe)
{
    raster_sprite_status_t *s = raster->sprite_status;
    const int screen_width = static_cast<int>(raster->geometry->screen_width);
    // The range starts out empty, so the first changed sprite sets both ends. If none changed it
    // stays empty and the result is 0.
    int first = screen_width;
    int last = 0;
    int changed = 0;

    entry->numsprites = static_cast<int>(s->num_sprites);
    entry->sprmask = 0;

    for (unsigned int i = 0; i < s->num_sprites && i < 8; i++) {
        const raster_sprite_t *sprite = &s->sprites[i];
        raster_sprite_cache_t *c = &entry->sprites[i];
        const int m = 1 << i;
        int sprite_changed = 0;
        int start = 0, end = 0;

        if (s->dma_msk & m) {
            entry->sprmask |= m;
            start = sprite->x;
            end = sprite_extent_end(sprite->x, sprite->x_expanded);
            if (c->x != sprite->x) {
                // A moved sprite must also disappear from its old place, so the range covers both:
                // a move from 100 to 110, not expanded, gives 100 to 134. This needs the old x and
                // x_expanded, so it runs before either is overwritten.
                if (c->visible) {
                    start = std::min(start, c->x);
                    end = std::max(end, sprite_extent_end(c->x, c->x_expanded));
                }
                c->x = sprite->x;
                sprite_changed = 1;
            }
            if (!c->visible) {
                c->visible = 1;
                sprite_changed = 1;
            }
            if (c->x_expanded != sprite->x_expanded) {
                c->x_expanded = sprite->x_expanded;
                sprite_changed = 1;
            }
            if (c->multicolor != sprite->multicolor) {
                c->multicolor = sprite->multicolor;
                sprite_changed = 1;
            }
            // The two multicolour values are common to the sprites, so a new one marks each active
            // sprite as changed.
            if (c->c1 != s->mc_sprite_color_1) {
                c->c1 = s->mc_sprite_color_1;
                sprite_changed = 1;
            }
            if (c->c2 != s->mc_sprite_color_2) {
                c->c2 = s->mc_sprite_color_2;
                sprite_changed = 1;
            }
            if (c->c3 != sprite->color) {
                c->c3 = sprite->color;
                sprite_changed = 1;
            }
            if (c->in_background != sprite->in_background) {
                c->in_background = sprite->in_background;
                sprite_changed = 1;
            }
            if (c->data != s->sprite_data[i]) {
                c->data = s->sprite_data[i];
                sprite_changed = 1;
            }
        } else if (c->visible) {
            // The sprite was there last time and is gone now, so the range is the place it has to
            // be removed from.
            c->visible = 0;
            sprite_changed = 1;
            start = c->x;
            end = sprite_extent_end(c->x, c->x_expanded);
        }

        if (sprite_changed) {
            changed = 1;
            // Parts left of the screen are cut off: a sprite at -10, not expanded, counts as 0 to
            // 14.
            first = std::min(first, std::max(start, 0));
            last = std::max(last, std::max(end, 0));
        }
    }

    if (last > screen_width - 1) {
        last = screen_width - 1;
    }
    *xs = first;
    *xe = last;
    return changed;
}

// current_line must be below cache_lines. On a result of 0 the line was not drawn and *xs and *xe
// are left unwritten, so the caller may use them only after a nonzero result.
int raster_refresh_cached_line(raster_t *raster, int *xs, int *xe)
{
    const geometry_t *g = raster->geometry;
    raster_cache_t *entry = &raster->cache[raster->current_line];
    const raster_modes_def_t *mode = &raster->modes->modes[raster_current_mode(raster)];
    int first_col = static_cast<int>(g->text_columns);
    int last_col = 0;
    int sprite_xs = 0, sprite_xe = 0;
    int sprites_changed = 0;

    if (raster->sprite_status != nullptr) {
        sprites_changed = raster_fill_sprite_cache(raster, entry, &sprite_xs, &sprite_xe);
    }

    // The columns start as an empty range for the mode to fill in. A mode without fill_cache
    // counts as unchanged.
    const int r = mode->fill_cache != nullptr
                      ? mode->fill_cache(entry, &first_col, &last_col, sprites_changed)
                      : 0;

    // Unchanged sprites start from the collisions stored when the line was last drawn. If the
    // graphics did change, drawing the sprites below replaces them.
    if (!sprites_changed && raster->sprite_status != nullptr) {
        raster->sprite_status->sprite_sprite_collisions = entry->sprite_sprite_collisions;
        raster->sprite_status->sprite_background_collisions =
            entry->sprite_background_collisions;
    }

    if (r == 0) {
        if (raster->sprite_status != nullptr && raster->sprite_status->cache_function != nullptr) {
            raster->sprite_status->cache_function(entry);
        }
        return 0;
    }

    if (mode->draw_line_cached != nullptr) {
        mode->draw_line_cached(entry, first_col, last_col);
    }
    // The scroll gap.
    if (raster->xscroll > 0) {
        // The graphics begin xscroll pixels to the right of gfx_position_x, which leaves this gap.
        // It is filled before the sprites are drawn, so they stay on top of it.
        uint8_t *p = raster->draw_buffer_line + g->gfx_position_x;
        std::memset(p, raster->xscroll_color, static_cast<size_t>(raster->xscroll));
    }
    if (raster->draw_sprites_cached != nullptr) {
        raster->draw_sprites_cached(raster, entry);
    }
    // Borders.
    if (!raster->border_off) {
        // The borders come after the sprites, so a closed border hides the part of a sprite that
        // reaches into it and an open one leaves it visible. The test for a positive width also
        // keeps a negative one from becoming a huge size.
        if (!raster->open_left_border && raster->display_xstart > 0) {
            std::memset(raster->draw_buffer_line, raster->border_color,
                        static_cast<size_t>(raster->display_xstart));
        }
        if (!raster->open_right_border
            && raster->display_xstop < static_cast<int>(g->screen_width)) {
            std::memset(raster->draw_buffer_line + raster->display_xstop, raster->border_color,
                        g->screen_width - static_cast<unsigned int>(raster->display_xstop));
        }
    }

    // Columns are 8 pixels wide: with xscroll 3, gfx_position_x 32 and columns 2 to 5, the range
    // is 51 to 82.
    int first_pixel = raster->xscroll + static_cast<int>(g->gfx_position_x) + 8 * first_col;
    int last_pixel = raster->xscroll + static_cast<int>(g->gfx_position_x) + 8 * last_col + 7;
    if (sprites_changed) {
        if (raster->open_left_border) {
            first_pixel = 0;
        }
        if (raster->open_right_border) {
            last_pixel = static_cast<int>(g->screen_width) - 1;
        }
        // The sprite range is joined to the column range, then limited to the display window: 51
        // to 82 and 100 to 134 become 51 to 134 before the limits.
        first_pixel = std::min(first_pixel, sprite_xs);
        last_pixel = std::max(last_pixel, sprite_xe);
        first_pixel = std::max(raster->display_xstart, first_pixel);
        last_pixel = std::min(raster->display_xstop, last_pixel);
    }
    *xs = first_pixel;
    *xe = last_pixel;
    return r;
}

void raster_draw_sprites_cached(raster_t *raster, raster_cache_t *entry)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s == nullptr || s->draw_function == nullptr) {
        return;
    }
    s->draw_function(raster->draw_buffer_line, entry->gfx_msk);
    // The draw function leaves its collisions in the sprite status; they are copied to the entry
    // so that raster_refresh_cached_line can bring them back while the sprites stay the same.
    entry->sprite_sprite_collisions = s->sprite_sprite_collisions;
    entry->sprite_background_collisions = s->sprite_background_collisions;
}

// raster_refresh_cached_line draws sprites through the pointer but calls raster_fill_sprite_cache
// directly, so replacing only the fill_sprite_cache pointer does not change its comparison.
void raster_sprite_cache_init(raster_t *raster)
{
    raster->refresh_cached_line = raster_refresh_cached_line;
    raster->draw_sprites_cached = raster_draw_sprites_cached;
    raster->fill_sprite_cache = raster_fill_sprite_cache;
}

// Does for the current line what raster_refresh_cached_line does for an unchanged one, but without
// comparing or drawing anything.
void raster_take_cached_collisions(raster_t *raster)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s != nullptr && s->cache_function != nullptr) {
        s->cache_function(&raster->cache[raster->current_line]);
    }
}
