// The VIC-II DTV's draw modes: the five raster callbacks of each of its nineteen video modes
// (the eight VIC-II modes, their DTV variants 8-12 which share the callbacks of modes 0-4,
// the DTV modes 13-17 and the idle mode 18), and the pixel lookup tables they draw with.
#pragma once

#include <cstdint>

struct raster_cache_t;

// Builds the lookup tables and registers every mode's callbacks with the chip's raster
// (after raster_init with 19 modes, idle mode 18). Declared in vicii_types.h as well.
void vicii_draw_init(void);

// Shared background of modes 0-17 and the idle mode's background.
void vicii_draw_background(int start_pixel, int end_pixel);
void vicii_draw_idle_background(int start_pixel, int end_pixel);

// Per mode: fill cache, draw line cached, draw line, draw foreground.
#define VICII_DRAW_DECLARE_MODE(name)                                                     \
    int vicii_draw_##name##_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr); \
    void vicii_draw_##name##_draw_line_cached(raster_cache_t *cache, int xs, int xe);    \
    void vicii_draw_##name##_draw_line(void);                                            \
    void vicii_draw_##name##_draw_foreground(int start_char, int end_char)

VICII_DRAW_DECLARE_MODE(std_text);         // 0 (and 8)
VICII_DRAW_DECLARE_MODE(mc_text);          // 1 (and 9)
VICII_DRAW_DECLARE_MODE(hires_bitmap);     // 2 (and 10)
VICII_DRAW_DECLARE_MODE(mc_bitmap);        // 3 (and 11)
VICII_DRAW_DECLARE_MODE(ext_text);         // 4 (and 12)
VICII_DRAW_DECLARE_MODE(invalid_text);     // 5
VICII_DRAW_DECLARE_MODE(invalid_bitmap1);  // 6
VICII_DRAW_DECLARE_MODE(invalid_bitmap2);  // 7
VICII_DRAW_DECLARE_MODE(chunky);           // 13
VICII_DRAW_DECLARE_MODE(two_plane);        // 14
VICII_DRAW_DECLARE_MODE(planar_group);     // 15
VICII_DRAW_DECLARE_MODE(planar_mixed);     // 16
VICII_DRAW_DECLARE_MODE(pixel_cell);       // 17
VICII_DRAW_DECLARE_MODE(idle);             // 18

#undef VICII_DRAW_DECLARE_MODE

// The offset of graphics column 0 in the foreground mask (bytes).
enum { VICII_GFX_MSK_LEFTBORDER_SIZE = 25 };
