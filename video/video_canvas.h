// The video canvas: the draw buffer a video chip's raster draws palette indexes into, the
// viewport that keeps the visible part of the screen centred, the chip's geometry and the
// render configuration. The platform realises a canvas through video_canvas_host.h.
#pragma once

#include <cstdint>

#include "video/video_color.h"

struct palette_t;
struct video_canvas_t;
struct video_resource_chip_t;

struct draw_buffer_t {
    uint8_t *draw_buffer;          // one palette index per pixel
    unsigned int draw_buffer_width;  // bytes per line, off-screen borders included
    unsigned int draw_buffer_height;
    unsigned int draw_buffer_pitch;  // as an allocator hook returned it
    unsigned int visible_width;      // the part of the screen the canvas shows
    unsigned int visible_height;
    uint8_t *allocation;  // the raster's own block around draw_buffer (no allocator hook)
};

struct viewport_t {
    char *title;  // owned
    unsigned int x_offset;
    unsigned int y_offset;
    unsigned int first_line;
    unsigned int last_line;
    unsigned int first_x;
    int update_canvas;  // the raster's frame flush does nothing while 0
};

struct geometry_t {
    unsigned int screen_width;
    unsigned int screen_height;
    unsigned int gfx_width;
    unsigned int gfx_height;
    unsigned int text_columns;
    unsigned int text_rows;
    unsigned int gfx_position_x;
    unsigned int gfx_position_y;
    int gfx_area_moves;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    unsigned int extra_offscreen_border_left;
    unsigned int extra_offscreen_border_right;
};

struct video_chip_fullscreen_t {
    int device_num;  // at most 4
    const char *device_name[4];
    int (*enable)(video_canvas_t *canvas, int value);
    int (*statusbar)(video_canvas_t *canvas, int value);
    int (*double_size)(video_canvas_t *canvas, int value);
    int (*double_scan)(video_canvas_t *canvas, int value);
    int (*device)(video_canvas_t *canvas, const char *name);
    int (*mode[4])(video_canvas_t *canvas, int value);
};

struct video_render_mode_t {
    int sizex;
    int sizey;
    int rmode;
};

struct video_chip_cap_t {
    int dsize_allowed;
    int dsize_default;
    unsigned int dsize_limit_width;   // 0: none
    unsigned int dsize_limit_height;  // 0: none
    int dscan_allowed;
    int hwscale_allowed;
    int scale2x_allowed;
    int external_palette_allowed;
    int palemulation_allowed;
    int double_buffering_allowed;
    const char *external_palette_name;
    video_render_mode_t single_mode;
    video_render_mode_t double_mode;
    video_chip_fullscreen_t fullscreen;
};

// Render types.
enum {
    VIDEO_RENDER_NULL = 0,
    VIDEO_RENDER_PAL_1X1 = 1,
    VIDEO_RENDER_PAL_2X2 = 2,
    VIDEO_RENDER_RGB_1X1 = 3,
    VIDEO_RENDER_RGB_1X2 = 4,
    VIDEO_RENDER_RGB_2X2 = 5
};

// What the renderers look up: the physical colours, then the PAL filter's tables and its two
// line buffers of (Y, U, V) entries.
struct video_render_color_tables_t {
    uint32_t physical_colors[256];
    int32_t ytableh[256];  // Y side: luminance x 256 x side weight
    int32_t ytablel[256];  // Y centre: luminance x 256 x centre weight
    int32_t cbtable[256];
    int32_t crtable[256];
    int32_t line_yuv_0[1024 * 3];
    int32_t line_yuv_1[1024 * 3];
};

struct video_render_config_t {
    video_chip_cap_t *cap;
    int rendermode;
    int doublesizex;
    int doublesizey;
    int doublescan;
    int hwscale;
    int scale2x;
    int external_palette;
    const char *external_palette_name;  // the chip's PaletteFile value, not owned
    int double_buffer;
    video_color_desc_t color_desc;
    video_render_color_tables_t color_tables;
};

// An optional draw-buffer allocator of the platform (none on this platform).
struct video_draw_buffer_callback_t {
    int (*draw_buffer_alloc)(video_canvas_t *canvas, uint8_t **draw_buffer, unsigned int width,
                             unsigned int height, unsigned int *pitch);
    void (*draw_buffer_free)(video_canvas_t *canvas, uint8_t *draw_buffer);
    void (*draw_buffer_clear)(video_canvas_t *canvas, uint8_t *draw_buffer, uint8_t value,
                              unsigned int width, unsigned int height, unsigned int pitch);
};

struct video_canvas_t {
    int initialized;
    int created;
    char *title;  // the platform's copy of the viewport title
    unsigned int width;
    unsigned int height;
    int depth;  // 8, 16, 24 or 32, set by the platform
    int pixel_format;
    float refreshrate;
    video_render_config_t *videoconfig;
    draw_buffer_t *draw_buffer;
    viewport_t *viewport;
    geometry_t *geometry;
    palette_t *palette;
    video_resource_chip_t *video_resource_chip;
    // Platform part.
    void *host_data;
    video_draw_buffer_callback_t *video_draw_buffer_callback;
};

video_canvas_t *video_canvas_init(void);
int video_canvas_destroy(video_canvas_t *canvas);
void video_canvas_mark_created(video_canvas_t *canvas);
void video_canvas_render(video_canvas_t *canvas, uint8_t *trg, int width, int height, int xs,
                         int ys, int xt, int yt, int pitcht, int depth);
void video_canvas_refresh_all(video_canvas_t *canvas);
void video_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height);
int video_canvas_palette_set(video_canvas_t *canvas, palette_t *palette);
float video_canvas_refresh_rate(video_canvas_t *canvas);  // of its display; 0 unknown or no canvas

void video_viewport_get(video_canvas_t *canvas, viewport_t **viewport, geometry_t **geometry);
void video_viewport_resize(video_canvas_t *canvas);
void video_viewport_title_set(video_canvas_t *canvas, const char *title);
void video_viewport_title_free(viewport_t *viewport);

// True in console mode and SID-player mode, where no platform output exists.
int video_disabled_mode(void);
