// Sprite records of a raster: the chip's state of each sprite, the masks and colours of the
// line, the collision results and the chip's sprite drawing functions.
#pragma once

#include <cstdint>

struct raster_cache_t;
struct raster_t;

// The chip's state of one sprite.
struct raster_sprite_t {
    int x;
    int y;
    int x_expanded;
    int y_expanded;
    int x_shift;      // drawing words of the chip
    int x_shift_sum;
    int multicolor;
    int mc_phase;     // drawing progress
    int in_background;
    int color;
    int data_ptr;
    int data_ptr_inc;
    int exp_flag;
    int dma_flag;
};

// The inputs of one sprite as last drawn on a cached line.
struct raster_sprite_cache_t {
    int c1;  // multicolour 1
    int c2;  // multicolour 2
    int c3;  // colour
    uint32_t data;
    int x_expanded;
    int x;
    int visible;
    int in_background;
    int multicolor;
};

typedef void (*raster_sprite_status_draw_function_t)(uint8_t *line_ptr, uint8_t *gfx_msk);
typedef void (*raster_sprite_status_cache_function_t)(raster_cache_t *cache);
typedef void (*raster_sprite_status_draw_partial_function_t)(uint8_t *line_ptr,
                                                             uint8_t *gfx_msk, int start_pixel,
                                                             int end_pixel);

struct raster_sprite_status_t {
    unsigned int num_sprites;
    raster_sprite_t *sprites;  // owned
    raster_sprite_status_draw_function_t draw_function;
    raster_sprite_status_cache_function_t cache_function;
    raster_sprite_status_draw_partial_function_t draw_partial_function;
    uint8_t visible_msk;
    uint8_t dma_msk;
    uint8_t new_dma_msk;
    int mc_sprite_color_1;
    int mc_sprite_color_2;
    uint8_t sprite_sprite_collisions;
    uint8_t sprite_background_collisions;
    uint32_t *sprite_data_1;  // owned
    uint32_t *sprite_data_2;  // owned
    uint32_t *sprite_data;      // the data read this line
    uint32_t *new_sprite_data;  // the data being fetched
    void (*cache_clear_function)(raster_sprite_cache_t *cache);
};

void raster_sprite_reset(raster_sprite_t *sprite);
void raster_sprite_cache_clear(raster_sprite_cache_t *cache);
raster_sprite_cache_t *raster_sprite_cache_new(void);

void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites);
void raster_sprite_status_reset(raster_sprite_status_t *status);
void raster_sprite_status_destroy(raster_t *raster);
void raster_sprite_status_set_draw_function(raster_sprite_status_t *status,
                                            raster_sprite_status_draw_function_t function);
void raster_sprite_status_set_cache_function(raster_sprite_status_t *status,
                                             raster_sprite_status_cache_function_t function);
void raster_sprite_status_set_draw_partial_function(
    raster_sprite_status_t *status, raster_sprite_status_draw_partial_function_t function);
