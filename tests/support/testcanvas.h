// A canvas for picture tests: a headless canvas over a draw buffer the test owns, with its
// geometry, and the raster fields a machine's screenshot operation reads for it.
#pragma once

#include <cstdint>

struct palette_t;
struct raster_t;
struct video_canvas_t;

// The canvas shows buffer: screen_height lines of line_size bytes, the screen extra columns
// in (and extra columns of border on the right), lines first_line to last_line displayed.
// *raster is reset and pointed at the canvas.
video_canvas_t *test_canvas_new(palette_t *palette, uint8_t *buffer, unsigned int line_size,
                                unsigned int screen_width, unsigned int screen_height,
                                unsigned int first_line, unsigned int last_line,
                                unsigned int extra, raster_t *raster);
// Destroys the canvas; the buffer stays the caller's.
void test_canvas_free(video_canvas_t *canvas);
