// Colour and palette generation: a chip's colour description or a palette file becomes the
// canvas palette, with the colour settings applied; the gamma tables and the PAL filter's
// luminance and chrominance tables for the renderers are built here too. The global colour
// and PAL-emulation settings live in this module.
#pragma once

#include <cstdint>

struct video_canvas_t;
struct video_render_config_t;
struct palette_t;

struct video_color_entry_t {
    float luminance;  // 0 to 256
    float angle;      // degrees
    int direction;    // 0 grey, else the sign of the chroma vector
    const char *name;
};

struct video_color_desc_t {
    unsigned int num_entries;
    const video_color_entry_t *entries;  // the chip's, not owned
    float saturation;
    float phase;  // degrees
};

struct video_ycbcr_color_t {
    float y;
    float cb;
    float cr;
};

// Raw channel tables: the surface's bits for each intensity 0-255 (filled by the platform).
extern uint32_t video_raw_red[256];
extern uint32_t video_raw_green[256];
extern uint32_t video_raw_blue[256];

// Gamma tables: entry e holds the surface's bits for the channel value e - 256 after
// brightness, contrast and gamma; the shaded ones scaled by PALScanLineShade.
extern uint32_t video_gamma_red[768];
extern uint32_t video_gamma_green[768];
extern uint32_t video_gamma_blue[768];
extern uint32_t video_gamma_red_shade[768];
extern uint32_t video_gamma_green_shade[768];
extern uint32_t video_gamma_blue_shade[768];

// The global colour settings (thousandths) and the PAL-emulation settings.
struct video_color_settings_t {
    int color_saturation;
    int color_contrast;
    int color_brightness;
    int color_gamma;
    int pal_emulation;
    int pal_scanline_shade;
    int pal_blur;
    int pal_mode;
};
extern video_color_settings_t video_color_settings;

// Declares ColorSaturation, ColorContrast, ColorBrightness, ColorGamma, PALEmulation,
// PALScanLineShade, PALBlur and PALMode.
int video_color_resources_init(void);
// The canvas whose palette the colour settings rebuild.
void video_color_set_canvas(video_canvas_t *canvas);
int video_render_get_pal_emulation(void);

void video_color_set_description(video_canvas_t *canvas, const video_color_desc_t *desc);
// Generates and installs the canvas palette; 0, or -1 when none could be made or installed.
int video_color_update_palette(video_canvas_t *canvas);

void video_render_setrawrgb(unsigned int index, uint32_t r, uint32_t g, uint32_t b);
void video_render_initraw(void);

// The pieces of the generation, for the screenshot code and the tests.
float video_gamma_correct(float value, float gamma, float bri, float con);
void video_convert_yuv_to_rgb(const video_ycbcr_color_t *src, float sat, float bri, float con,
                              float gam, uint8_t *r, uint8_t *g, uint8_t *b);
palette_t *video_palette_from_ycbcr(const video_ycbcr_color_t *src, unsigned int num_entries);
void video_render_build_ycbcr_tables(video_render_config_t *config,
                                     const video_ycbcr_color_t *src, unsigned int num_entries);
