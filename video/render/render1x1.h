// Plain 1x1 renderers: one target pixel per draw-buffer pixel.
#pragma once

#include <cstdint>

// Declares one renderer per target depth with a shared parameter list: xs, ys and pitchs belong to
// the source, xt, yt and pitcht to the target, while width and height count target pixels.
struct video_render_color_tables_t;

#define RENDER_1X1_ARGS                                                                    \
    const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,        \
        unsigned int width, unsigned int height, unsigned int xs, unsigned int ys,         \
        unsigned int xt, unsigned int yt, unsigned int pitchs, unsigned int pitcht

void render_1x1_8(RENDER_1X1_ARGS);
void render_1x1_16(RENDER_1X1_ARGS);
void render_1x1_24(RENDER_1X1_ARGS);
void render_1x1_32(RENDER_1X1_ARGS);
