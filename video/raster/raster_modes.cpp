// The raster's table of video modes.
#include "video/raster/raster_modes.h"

#include "framework/lib.h"

// Keeps the drawing functions of each video mode in a table indexed by mode number. The table
// starts zeroed, and the line drawing code skips null functions, so a mode may be set only in
// part. raster_modes_init must come before the setters, which check against num_modes.
void raster_modes_init(raster_modes_t *modes, int num_modes)
{
    modes->num_modes = num_modes;
    modes->modes = static_cast<raster_modes_def_t *>(
        lib_calloc(num_modes > 0 ? num_modes : 1, sizeof(raster_modes_def_t)));
    modes->idle_mode = 0;
}

raster_modes_t *raster_modes_new(int num_modes)
{
    auto *modes = static_cast<raster_modes_t *>(lib_malloc(sizeof(raster_modes_t)));
    raster_modes_init(modes, num_modes);
    return modes;
}

void raster_modes_shutdown(raster_modes_t *modes)
{
    if (modes == nullptr) {
        return;
    }
    // Only the table is freed; the struct remains the caller's. With num_modes at 0, later
    // raster_modes_set calls do nothing.
    lib_free(modes->modes);
    modes->modes = nullptr;
    modes->num_modes = 0;
}

void raster_modes_set(raster_modes_t *modes, int num_mode,
                      raster_modes_fill_cache_function_t fill_cache,
                      raster_modes_draw_line_cached_function_t draw_line_cached,
                      raster_modes_draw_line_function_t draw_line,
                      raster_modes_draw_background_function_t draw_background,
                      raster_modes_draw_foreground_function_t draw_foreground)
{
    if (num_mode < 0 || num_mode >= modes->num_modes) {
        return;
    }
    raster_modes_def_t *mode = &modes->modes[num_mode];
    mode->fill_cache = fill_cache;
    mode->draw_line_cached = draw_line_cached;
    mode->draw_line = draw_line;
    mode->draw_background = draw_background;
    mode->draw_foreground = draw_foreground;
}

int raster_modes_set_idle_mode(raster_modes_t *modes, int num_mode)
{
    if (num_mode < 0 || num_mode >= modes->num_modes) {
        return -1;
    }
    modes->idle_mode = num_mode;
    return 0;
}
