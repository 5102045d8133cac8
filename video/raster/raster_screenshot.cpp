// The raster's part of a screenshot: the picture fields of a screenshot record, taken from
// the raster's canvas, geometry and viewport.
#include "video/gfxoutput/screenshot.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"

void raster_screenshot(raster_t *raster, screenshot_t *screenshot)
{
    video_canvas_t *canvas = raster->canvas;
    const geometry_t *geometry = raster->geometry;
    screenshot->palette = canvas->palette;
    screenshot->draw_buffer = canvas->draw_buffer->draw_buffer;
    screenshot->draw_buffer_line_size = canvas->draw_buffer->draw_buffer_width;
    screenshot->max_width = geometry->screen_width;
    screenshot->max_height = geometry->screen_height;
    screenshot->first_displayed_line = geometry->first_displayed_line;
    screenshot->last_displayed_line = geometry->last_displayed_line;
    screenshot->x_offset = geometry->extra_offscreen_border_left;
    screenshot->size_width = 1;
    screenshot->size_height = 1;
    screenshot->dpi_x = 100;
    screenshot->dpi_y = 100;
    screenshot->first_shown_x = raster->viewport->first_x + geometry->extra_offscreen_border_left;
}
