// Sprite records of a raster.
#include "video/raster/raster_sprite_status.h"

#include <cstring>

#include "framework/lib.h"
#include "video/raster/raster.h"

// Creates, resets and frees the sprite records of a raster, and stores the chip's drawing
// callbacks. raster_sprite_status_new allocates the arrays, resets the status and then attaches it
// to the raster. The status owns two data arrays, and sprite_data and new_sprite_data merely point
// at them. The three drawing callbacks are null until their setters are called.
void raster_sprite_reset(raster_sprite_t *sprite)
{
    // The drawing words and the drawing progress keep their values.
    sprite->x = 8;
    sprite->y = 0;
    sprite->x_expanded = 0;
    sprite->y_expanded = 0;
    sprite->multicolor = 0;
    sprite->in_background = 0;
    sprite->color = 0;
    sprite->data_ptr = 0;
    sprite->data_ptr_inc = 0;
    sprite->exp_flag = 0;
    sprite->dma_flag = 0;
}

void raster_sprite_cache_clear(raster_sprite_cache_t *cache)
{
    std::memset(cache, 0, sizeof(*cache));
}

raster_sprite_cache_t *raster_sprite_cache_new(void)
{
    auto *cache = static_cast<raster_sprite_cache_t *>(lib_malloc(sizeof(raster_sprite_cache_t)));
    // The record comes from lib_malloc, not lib_calloc, so it is cleared before anyone reads it.
    raster_sprite_cache_clear(cache);
    return cache;
}

// Leaves the callbacks, the collision results and the array allocations as they are.
void raster_sprite_status_reset(raster_sprite_status_t *status)
{
    status->visible_msk = 0;
    status->dma_msk = 0;
    status->new_dma_msk = 0;
    status->mc_sprite_color_1 = 0;
    status->mc_sprite_color_2 = 0;
    // raster_sprite_status_new leaves the arrays null for zero sprites, and memset must not get a
    // null pointer even for length 0.
    if (status->num_sprites > 0) {
        std::memset(status->sprite_data_1, 0, status->num_sprites * sizeof(uint32_t));
        std::memset(status->sprite_data_2, 0, status->num_sprites * sizeof(uint32_t));
    }
    // Restores the fixed pairing, whichever way round the two pointers stood.
    status->sprite_data = status->sprite_data_1;
    status->new_sprite_data = status->sprite_data_2;
    for (unsigned int i = 0; i < status->num_sprites; i++) {
        raster_sprite_reset(&status->sprites[i]);
    }
}

void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites)
{
    auto *s = static_cast<raster_sprite_status_t *>(
        lib_calloc(1, sizeof(raster_sprite_status_t)));
    s->num_sprites = num_sprites;
    if (num_sprites > 0) {
        s->sprites =
            static_cast<raster_sprite_t *>(lib_calloc(num_sprites, sizeof(raster_sprite_t)));
        s->sprite_data_1 = static_cast<uint32_t *>(lib_calloc(num_sprites, sizeof(uint32_t)));
        s->sprite_data_2 = static_cast<uint32_t *>(lib_calloc(num_sprites, sizeof(uint32_t)));
    }
    s->cache_clear_function = raster_sprite_cache_clear;
    // Needs num_sprites and the arrays, so it follows them. It also sets each sprite's x to 8,
    // which zeroed memory does not give.
    raster_sprite_status_reset(s);
    raster->sprite_status = s;
}

void raster_sprite_status_destroy(raster_t *raster)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s == nullptr) {
        return;
    }
    // sprite_data and new_sprite_data are aliases of the two arrays and must not be freed as well.
    lib_free(s->sprites);
    lib_free(s->sprite_data_1);
    lib_free(s->sprite_data_2);
    lib_free(s);
    // A second call now returns at the null test instead of freeing twice.
    raster->sprite_status = nullptr;
}

void raster_sprite_status_set_draw_function(raster_sprite_status_t *status,
                                            raster_sprite_status_draw_function_t function)
{
    status->draw_function = function;
}

void raster_sprite_status_set_cache_function(raster_sprite_status_t *status,
                                             raster_sprite_status_cache_function_t function)
{
    status->cache_function = function;
}

void raster_sprite_status_set_draw_partial_function(
    raster_sprite_status_t *status, raster_sprite_status_draw_partial_function_t function)
{
    status->draw_partial_function = function;
}
