// Rendering a rectangle of a canvas's draw buffer into a locked target surface: the
// dispatch by render type, the registered renderers and the physical colours.
#pragma once

#include <cstdint>

struct video_render_config_t;

typedef void (*video_render_func_t)(video_render_config_t *config, const uint8_t *src,
                                    uint8_t *trg, int width, int height, int xs, int ys, int xt,
                                    int yt, int pitchs, int pitcht, int depth);

// video_render.cpp
void video_render_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                       int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                       int pitcht, int depth);
void video_render_pal_func_set(video_render_func_t func);
void video_render_2x2_func_set(video_render_func_t func);
void video_render_1x2_func_set(video_render_func_t func);
void video_render_setphysicalcolor(video_render_config_t *config, int index, uint32_t color,
                                   int depth);
// The plain 1x1 picture, at the target depth (also PAL 1x1 with PAL emulation off).
void video_render_1x1_plain(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                            int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                            int pitcht, int depth);

// video_render_pal.cpp: render types 1 and 2.
void video_render_pal_init(void);
void video_render_pal(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                      int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                      int pitcht, int depth);

// video_render_2x2.cpp: render type 5.
void video_render_2x2_init(void);
void video_render_2x2(video_render_config_t *config, const uint8_t *src, uint8_t *trg,
                      int width, int height, int xs, int ys, int xt, int yt, int pitchs,
                      int pitcht, int depth);
// The plain 2x2 picture (Scale2x when config asks for it) with the given double scan, at
// the target depth (also PAL 2x2 with PAL emulation off).
void video_render_2x2_plain(video_render_config_t *config, int doublescan, const uint8_t *src,
                            uint8_t *trg, int width, int height, int xs, int ys, int xt, int yt,
                            int pitchs, int pitcht, int depth);
