// The raster engine: turns a video chip's state into a picture one raster line at a time,
// in the canvas's draw buffer, through the line cache and the change lists, and hands the
// changed area to the canvas at the end of each frame. It knows nothing of the chip.
#pragma once

#include <cstdint>

#include "video/raster/raster_cache.h"
#include "video/raster/raster_changes.h"
#include "video/raster/raster_modes.h"
#include "video/raster/raster_sprite_status.h"

struct geometry_t;
struct video_canvas_t;
struct viewport_t;

struct raster_update_area_t {
    unsigned int xs;
    unsigned int ys;
    unsigned int xe;
    unsigned int ye;
    int is_null;
};

struct raster_resource_chip_t {
    raster_t *raster;
    int video_cache_enabled;
};

struct raster_t {
    viewport_t *viewport;  // the canvas's, shared
    geometry_t *geometry;  // the canvas's, shared
    raster_modes_t *modes;
    raster_sprite_status_t *sprite_status;
    raster_changes_t *changes;
    video_canvas_t *canvas;
    raster_resource_chip_t *video_cache_record;  // the VideoCache setting's variable
    uint8_t *draw_buffer_line;  // pixel position 0 of the current line
    uint8_t *offscreen_line;    // sprites of lines outside the display go here
    int xscroll;
    int yscroll;
    int fg_xscroll_shift;
    int bg_xscroll_shift;
    int skip_frame;
    unsigned int current_line;
    int border_color;
    int background_color;
    int overscan_background_color;
    int xscroll_color;
    int blank_this_line;
    int force_border_line;
    int open_right_border;
    int open_left_border;
    int border_off;
    int blank_off;
    int blank;
    int display_ystart;
    int display_ystop;
    int display_xstart;
    int display_xstop;
    int draw_idle_state;
    int ycounter;
    int video_mode;
    raster_cache_t *cache;  // screen height entries
    int cache_enabled;
    int dont_cache;
    int num_cached_lines;
    raster_update_area_t *update_area;
    uint8_t gfx_msk[RASTER_GFX_MSK_SIZE];
    uint8_t zero_gfx_msk[RASTER_GFX_MSK_SIZE];
    int (*refresh_cached_line)(raster_t *raster, int *xs, int *xe);
    void (*draw_sprites_cached)(raster_t *raster, raster_cache_t *entry);
    int (*fill_sprite_cache)(raster_t *raster, raster_cache_t *entry, int *xs, int *xe);
    int realized;
    unsigned int cache_lines;  // entries in cache
};

// raster.cpp: set-up, geometry and lifecycle.
int raster_init(raster_t *raster, unsigned int num_modes);
void raster_shutdown(raster_t *raster);
void raster_reset(raster_t *raster);
int raster_realize(raster_t *raster);
void raster_set_geometry(raster_t *raster, unsigned int canvas_width,
                         unsigned int canvas_height, unsigned int screen_width,
                         unsigned int screen_height, unsigned int gfx_width,
                         unsigned int gfx_height, unsigned int text_width,
                         unsigned int text_height, unsigned int gfx_position_x,
                         unsigned int gfx_position_y, int gfx_area_moves,
                         unsigned int first_displayed_line, unsigned int last_displayed_line,
                         unsigned int extra_offscreen_border_left,
                         unsigned int extra_offscreen_border_right);
void raster_set_title(raster_t *raster, const char *title);
void raster_skip_frame(raster_t *raster, int skip);
void raster_force_repaint(raster_t *raster);
void raster_enable_cache(raster_t *raster, int enable);
void raster_set_canvas_refresh(raster_t *raster, int enable);
void raster_rebuild_all_canvases(void);
unsigned int raster_calc_line_size(const raster_t *raster);
int raster_realloc_frame_buffer(raster_t *raster);
void raster_free_frame_buffer(raster_t *raster);
// The buffer row of a raster line (lines before the display start of a window that wraps
// past line 0 are kept after the screen height's rows).
unsigned int raster_calc_buffer_row(const raster_t *raster, unsigned int line);
int raster_current_mode(const raster_t *raster);

// raster_line.cpp: drawing.
void raster_line_emulate(raster_t *raster);
void raster_update_canvas(raster_t *raster);
void raster_fill_border_span(raster_t *raster, int start_pixel, int end_pixel);

// raster_update_area.cpp
raster_update_area_t *raster_update_area_new(void);
void raster_update_area_free(raster_update_area_t *area);
void raster_update_area_add(raster_update_area_t *area, unsigned int xs, unsigned int ys,
                            unsigned int xe, unsigned int ye);
