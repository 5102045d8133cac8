// The headless canvas host: an in-memory surface of 8, 16, 24 or 32 bits per pixel per
// canvas, rendered like a window would be and readable by tests. Every refresh and resize
// is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "video/video_canvas_host.h"

struct video_canvas_t;

struct video_canvas_headless_refresh_t {
    unsigned int xs, ys, xi, yi, w, h;
};

struct video_canvas_headless_surface_t {
    int depth;
    unsigned int width;   // target pixels (doubled where the canvas doubles)
    unsigned int height;
    unsigned int pitch;   // bytes per line
    std::vector<uint8_t> pixels;
    std::vector<video_canvas_headless_refresh_t> refreshes;
    std::vector<video_canvas_headless_refresh_t> resizes;  // only w and h are used
    int palette_installs;
};

extern const video_canvas_host_ui_hooks_t video_canvas_headless_host;

// The depth of surfaces created from now on (32 at first).
void video_canvas_headless_set_depth(int depth);
// Makes create fail (for tests of the failure path).
void video_canvas_headless_set_fail_create(int fail);
// Makes set_palette fail.
void video_canvas_headless_set_fail_palette(int fail);
// The surface of a canvas created by the headless host, or NULL.
video_canvas_headless_surface_t *video_canvas_headless_surface(video_canvas_t *canvas);
// A pixel of the surface as the 32-bit value the surface stores.
uint32_t video_canvas_headless_pixel(video_canvas_t *canvas, unsigned int x, unsigned int y);
