// The video layer's canvases on the host: each canvas gets an emulation window with a
// surface of its client area; changed rectangles of the draw buffer are rendered into the
// locked surface at its depth, the picture centred in the client area with black around
// it, and presented; the palette becomes the surface's pixel values. There is one way of
// presenting: DXPrimarySurfaceRendering is kept for stored configurations and changes
// nothing.
#pragma once

#include <cstdint>

#include "video/video_canvas_host.h"

struct host_window_t;
struct palette_t;
struct video_canvas_t;

extern const video_canvas_host_ui_hooks_t ddraw_canvas_host;

void ddraw_canvas_init(video_canvas_t *canvas);
video_canvas_t *ddraw_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height,
                                    int mapped);
void ddraw_canvas_destroy(video_canvas_t *canvas);
void ddraw_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height);
int ddraw_canvas_set_palette(video_canvas_t *canvas, palette_t *palette);
void ddraw_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h);
// Paints a client rectangle of the window: black outside the picture, the picture inside.
void ddraw_canvas_paint(host_window_t *window, int x, int y, int w, int h);
video_canvas_t *ddraw_canvas_find(host_window_t *window);
host_window_t *ddraw_canvas_window(video_canvas_t *canvas);
int ddraw_canvas_count(void);
float ddraw_measure_refresh_rate(video_canvas_t *canvas);

// The colour masks of a surface depth, and the pixel value of a colour at that depth.
struct ddraw_pixel_format_t {
    uint32_t red_mask, green_mask, blue_mask;
};
ddraw_pixel_format_t ddraw_pixel_format(int depth);
void ddraw_mask_shift_loss(uint32_t mask, int *shift, int *loss);
uint32_t ddraw_pixel_value(const ddraw_pixel_format_t &format, uint8_t r, uint8_t g, uint8_t b);
// 256 palette entries of red, green, blue for an 8-bit surface: a 3-3-2 colour cube whose
// first entries are the canvas palette's colours.
void ddraw_build_palette_entries(const palette_t *palette, uint8_t entries[256][3]);

int ddraw_cmdline_options_init(void);
int ddraw_video_init(void);           // installs the canvas record in the video layer
void ddraw_video_shutdown(void);
