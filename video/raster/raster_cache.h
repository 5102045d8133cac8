// The line cache: per raster line, what the line was drawn from, so that an unchanged line
// need not be drawn again; and the sprite part of the comparison.
#pragma once

#include <cstdint>

#include "video/raster/raster_sprite_status.h"

struct raster_t;

enum { RASTER_CACHE_MAX_TEXTCOLS = 256, RASTER_GFX_MSK_SIZE = 256 };

struct raster_cache_t {
    int n;  // current line - graphics position y - yscroll - 1
    int is_dirty;
    uint8_t xscroll_color;
    uint8_t overscan_background_color;
    int xscroll;
    int video_mode;
    int blank;
    int display_xstart;
    int display_xstop;
    int numsprites;
    int sprmask;
    raster_sprite_cache_t sprites[8];
    uint8_t *gfx_msk;  // owned copy of the line's foreground mask (with sprites only)
    uint8_t sprite_sprite_collisions;
    uint8_t sprite_background_collisions;
    uint8_t *chargen_ptr;
    int ycounter;
    int open_right_border;
    int open_left_border;
    int border_color;
    uint8_t background_data[RASTER_CACHE_MAX_TEXTCOLS];
    uint8_t foreground_data[RASTER_CACHE_MAX_TEXTCOLS];
    uint8_t color_data_1[RASTER_CACHE_MAX_TEXTCOLS];
    uint8_t color_data_2[RASTER_CACHE_MAX_TEXTCOLS];
    uint8_t color_data_3[RASTER_CACHE_MAX_TEXTCOLS];
};

void raster_cache_entry_init(raster_t *raster, raster_cache_t *entry);
void raster_cache_entry_shutdown(raster_cache_t *entry);
void raster_cache_entries_init(raster_t *raster);
void raster_cache_entries_shutdown(raster_t *raster);
void raster_cache_realloc(raster_t *raster, unsigned int screen_height);

// The sprite-cache hooks.
void raster_sprite_cache_init(raster_t *raster);
int raster_refresh_cached_line(raster_t *raster, int *xs, int *xe);
void raster_draw_sprites_cached(raster_t *raster, raster_cache_t *entry);
int raster_fill_sprite_cache(raster_t *raster, raster_cache_t *entry, int *xs, int *xe);
void raster_take_cached_collisions(raster_t *raster);
