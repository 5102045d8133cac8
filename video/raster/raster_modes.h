// The raster's table of video modes: five drawing callbacks per mode, and the idle mode.
#pragma once

// Gives each video mode a record of five callbacks, kept in one array and picked by mode number.
// The cached callbacks receive a raster_cache_t, draw_line takes no arguments, and the last two
// receive a start and an end.
struct raster_cache_t;

// The pointers xs and xe let the callback hand a range back, where draw_line_cached takes one by
// value.
typedef int (*raster_modes_fill_cache_function_t)(raster_cache_t *cache, int *xs, int *xe,
                                                  int rr);
typedef void (*raster_modes_draw_line_cached_function_t)(raster_cache_t *cache, int xs, int xe);
typedef void (*raster_modes_draw_line_function_t)(void);
typedef void (*raster_modes_draw_background_function_t)(int start_pixel, int end_pixel);
// Counts in characters, while the background callback counts in pixels. Both typedefs are the same
// C++ type, so the compiler does not notice when the two are swapped.
typedef void (*raster_modes_draw_foreground_function_t)(int start_char, int end_char);

struct raster_modes_def_t {
    raster_modes_fill_cache_function_t fill_cache;
    raster_modes_draw_line_cached_function_t draw_line_cached;
    raster_modes_draw_line_function_t draw_line;
    raster_modes_draw_background_function_t draw_background;
    raster_modes_draw_foreground_function_t draw_foreground;
};

struct raster_modes_t {
    int num_modes;
    raster_modes_def_t *modes;  // owned, num_modes records
    int idle_mode;
};

raster_modes_t *raster_modes_new(int num_modes);
void raster_modes_init(raster_modes_t *modes, int num_modes);
void raster_modes_shutdown(raster_modes_t *modes);
void raster_modes_set(raster_modes_t *modes, int num_mode,
                      raster_modes_fill_cache_function_t fill_cache,
                      raster_modes_draw_line_cached_function_t draw_line_cached,
                      raster_modes_draw_line_function_t draw_line,
                      raster_modes_draw_background_function_t draw_background,
                      raster_modes_draw_foreground_function_t draw_foreground);
int raster_modes_set_idle_mode(raster_modes_t *modes, int num_mode);
