// Change lists.
#include "video/raster/raster_changes.h"

#include "framework/lib.h"

// Queues stores to raster fields so that they take effect at a given position of the line, not at
// the moment they are made. Each add function picks a list and its limit; add_int and add_ptr then
// store at once, append to that list, or defer to next_line. The line drawing code walks the lists
// in the order of the calls, so callers must record the positions of one list in rising order. The
// targets are kept as bare pointers and must outlive the entry.
raster_changes_t *raster_changes_init(void)
{
    return static_cast<raster_changes_t *>(lib_calloc(1, sizeof(raster_changes_t)));
}

void raster_changes_shutdown(raster_changes_t *changes)
{
    lib_free(changes);
}

#include "video/raster/raster.h"
#include "video/video_canvas.h"

// With a limit of 384, position 0 stores at once, 383 is queued, and 384 goes to next_line with
// position 0.
static void add_int(raster_t *raster, raster_change_list_t *list, int where, int limit,
                    int *ptr, int value)
{
    if (where <= 0) {
        *ptr = value;
    } else if (where < limit) {
        raster_change_list_add_int(list, where, ptr, value);
        // This flag makes raster_line_emulate draw the line in segments and empty the lists;
        // next-line stores leave it alone, as they do not split this line.
        raster->changes->have_on_this_line = 1;
    } else {
        raster_change_list_add_int(&raster->changes->next_line, 0, ptr, value);
    }
}

static void add_ptr(raster_t *raster, raster_change_list_t *list, int where, int limit,
                    uint8_t **ptr, uint8_t *value)
{
    if (where <= 0) {
        *ptr = value;
    } else if (where < limit) {
        raster_change_list_add_ptr(list, where, ptr, value);
        raster->changes->have_on_this_line = 1;
    } else {
        raster_change_list_add_ptr(&raster->changes->next_line, 0, ptr, value);
    }
}

void raster_changes_background_add_int(raster_t *raster, int where, int *ptr, int value)
{
    add_int(raster, &raster->changes->background, where,
            static_cast<int>(raster->geometry->screen_width), ptr, value);
}

void raster_changes_background_add_ptr(raster_t *raster, int where, uint8_t **ptr,
                                       uint8_t *value)
{
    add_ptr(raster, &raster->changes->background, where,
            static_cast<int>(raster->geometry->screen_width), ptr, value);
}

// Positions here are character columns, so the limit is text_columns, not the width in pixels.
void raster_changes_foreground_add_int(raster_t *raster, int where, int *ptr, int value)
{
    add_int(raster, &raster->changes->foreground, where,
            static_cast<int>(raster->geometry->text_columns), ptr, value);
}

void raster_changes_foreground_add_ptr(raster_t *raster, int where, uint8_t **ptr,
                                       uint8_t *value)
{
    add_ptr(raster, &raster->changes->foreground, where,
            static_cast<int>(raster->geometry->text_columns), ptr, value);
}

void raster_changes_border_add_int(raster_t *raster, int where, int *ptr, int value)
{
    add_int(raster, &raster->changes->border, where,
            static_cast<int>(raster->geometry->screen_width), ptr, value);
}

void raster_changes_sprites_add_int(raster_t *raster, int where, int *ptr, int value)
{
    const geometry_t *g = raster->geometry;
    // Both operands become signed before the comparison, since sprite positions may be negative.
    // With 32 extra pixels on the left, -33 stores at once while -32 is queued.
    const int left = -static_cast<int>(g->extra_offscreen_border_left);
    const int limit = static_cast<int>(g->screen_width + g->extra_offscreen_border_right);
    if (where < left) {
        *ptr = value;
    } else if (where < limit) {
        raster_change_list_add_int(&raster->changes->sprites, where, ptr, value);
        raster->changes->have_on_this_line = 1;
    } else {
        raster_change_list_add_int(&raster->changes->next_line, 0, ptr, value);
    }
}

void raster_changes_next_line_add_int(raster_t *raster, int *ptr, int value)
{
    raster_change_list_add_int(&raster->changes->next_line, 0, ptr, value);
}

void raster_changes_next_line_add_ptr(raster_t *raster, uint8_t **ptr, uint8_t *value)
{
    raster_change_list_add_ptr(&raster->changes->next_line, 0, ptr, value);
}
