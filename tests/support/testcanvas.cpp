// The canvas for picture tests.
#include "support/testcanvas.h"

#include "video/raster/raster.h"
#include "video/video_canvas.h"

video_canvas_t *test_canvas_new(palette_t *palette, uint8_t *buffer, unsigned int line_size,
                                unsigned int screen_width, unsigned int screen_height,
                                unsigned int first_line, unsigned int last_line,
                                unsigned int extra, raster_t *raster)
{
    video_canvas_t *canvas = video_canvas_init();
    canvas->palette = palette;
    // The buffer is borrowed, not copied, so it must outlive the canvas or be detached by
    // test_canvas_free first.
    canvas->draw_buffer->draw_buffer = buffer;
    canvas->draw_buffer->draw_buffer_width = line_size;
    canvas->draw_buffer->draw_buffer_height = screen_height;
    geometry_t *g = canvas->geometry;
    g->screen_width = screen_width;
    g->screen_height = screen_height;
    g->first_displayed_line = first_line;
    g->last_displayed_line = last_line;
    g->extra_offscreen_border_left = extra;
    g->extra_offscreen_border_right = extra;
    *raster = raster_t{};
    // These pointers are set after the reset above, which would otherwise clear them. They refer
    // to the canvas's own parts, so the raster can't be used for it once the canvas is destroyed.
    raster->canvas = canvas;
    raster->geometry = g;
    raster->viewport = canvas->viewport;
    return canvas;
}

void test_canvas_free(video_canvas_t *canvas)
{
    // The buffer is detached before the destroy call, so that call has no pointer to the caller's
    // memory.
    canvas->draw_buffer->draw_buffer = nullptr;
    video_canvas_destroy(canvas);
}
