// VIC-II sprites and collisions: the per-line sprite DMA state, the mid-line effects of the
// sprite registers, the drawing of the eight sprites into the raster's line with priority
// and collisions, and the sprite line buffer. The functions the other VIC-II modules call
// are declared in vicii_types.h; this header adds what belongs to the sprite module alone.
#pragma once

#include <cstdint>

#include "video/vicii/vicii_types.h"

struct raster_sprite_status_t;

// The 24 data bits of one sprite line as the sprite status keeps them in its data words:
// the first fetched byte is the most significant (bits 23-16).
inline uint32_t vicii_sprite_data_pack(uint8_t b0, uint8_t b1, uint8_t b2)
{
    return (static_cast<uint32_t>(b0) << 16) | (static_cast<uint32_t>(b1) << 8) | b2;
}

// Draws sprite n at screen position pos; first / last are its pixels counted from its left
// edge.
void vicii_draw_sprite(uint8_t *line_ptr, uint8_t *gfx_msk, int first, int last,
                       raster_sprite_status_t *status, int n, int pos);

// The screen position of an X register value (0-511), wrapped into the line; sprite_wrap_x
// when the sprite is never drawn.
int vicii_sprite_screen_x(int x_value);

// The data counter step taken when Y expansion is cleared in cycle 15 while the sprite's
// flip-flop is clear, by data counter.
extern const int sprite_crunch_inc[64];

// The sprite line buffer (sprite_wrap_x bytes): bit n of a pixel's byte is set when sprite
// n painted it on this line.
const uint8_t *vicii_sprite_line_buffer(void);
