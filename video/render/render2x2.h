// Plain 2x2 renderers: every draw-buffer pixel becomes two by two target pixels; without
// double scan the even target lines are physical colour 0.
#pragma once

#include <cstdint>

struct video_render_color_tables_t;

#define RENDER_2X2_ARGS                                                                    \
    const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,        \
        unsigned int width, unsigned int height, unsigned int xs, unsigned int ys,         \
        unsigned int xt, unsigned int yt, unsigned int pitchs, unsigned int pitcht,        \
        int doublescan

void render_2x2_8(RENDER_2X2_ARGS);
void render_2x2_16(RENDER_2X2_ARGS);
void render_2x2_24(RENDER_2X2_ARGS);
void render_2x2_32(RENDER_2X2_ARGS);
