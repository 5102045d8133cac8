// Colour and palette generation, the gamma tables and the global colour settings.
#include "video/video_color.h"

#include <cmath>
#include <cstdlib>

#include "framework/lib.h"
#include "framework/resources.h"
#include "video/palette.h"
#include "video/video_canvas.h"

// Turns a colour description or an external palette file into a canvas's palette and the lookup
// tables for PAL rendering. Most setters lead to video_color_update_palette, which rebuilds the
// gamma tables, converts the colours to YCbCr, fills the filter tables and hands an RGB palette to
// the canvas. The raw tables come from the host through video_render_setrawrgb, and
// video_render_initraw must run after they change. These tables and the settings are global, while
// the filter tables belong to each canvas's configuration.
uint32_t video_raw_red[256];
uint32_t video_raw_green[256];
uint32_t video_raw_blue[256];

// Indexed by channel value plus 256, so the 768 entries cover -256 to 511 and sums that overshoot
// 0 to 255 still find an entry.
uint32_t video_gamma_red[768];
uint32_t video_gamma_green[768];
uint32_t video_gamma_blue[768];
uint32_t video_gamma_red_shade[768];
uint32_t video_gamma_green_shade[768];
uint32_t video_gamma_blue_shade[768];

// Same values, in the same order, as the defaults in resources_int; keep the two in step.
video_color_settings_t video_color_settings = {1000, 1000, 1000, 880, 0, 667, 500, 1};

// While this is null a rebuild succeeds without doing anything, so settings can be changed before
// a canvas is registered.
static video_canvas_t *color_canvas = nullptr;

// ---------------------------------------------------------------------------------------
// Settings

static int video_color_rebuild(void)
{
    return video_color_update_palette(color_canvas);
}

// Out-of-range values are limited, not refused: 2500 with a maximum of 2000 is stored as 2000.
static int clamp_setting(int value, int max)
{
    if (value < 0) {
        return 0;
    }
    return value > max ? max : value;
}

// param is the address of the setting to change, taken from the last column of resources_int,
// which lets one function serve several settings.
static int set_color_setting(int val, void *param)
{
    int *target = static_cast<int *>(param);
    *target = clamp_setting(val, 2000);
    return video_color_rebuild();
}

// The ceiling of 1000 keeps the blur weights in range: at 1000 the side weight is 64 and the
// centre weight still 128.
static int set_pal_setting(int val, void *param)
{
    int *target = static_cast<int *>(param);
    *target = clamp_setting(val, 1000);
    return video_color_rebuild();
}

// The switch changes the palette's size, for example from 16 entries to 256, so the palette must
// be rebuilt. The new value is stored first because the rebuild reads it, and put back on failure
// to match the palette still installed.
static int set_pal_emulation(int val, void *param)
{
    (void)param;
    const int old = video_color_settings.pal_emulation;
    video_color_settings.pal_emulation = val;
    if (video_color_rebuild() < 0) {
        video_color_settings.pal_emulation = old;
        return -1;
    }
    return 0;
}

// Needs no rebuild, as neither the palette nor the tables built here depend on the mode.
static int set_pal_mode(int val, void *param)
{
    (void)param;
    video_color_settings.pal_mode = val;
    return 0;
}

static const resource_int_t resources_int[] = {
    {"ColorSaturation", 1000, RESOURCE_EVENT_NONE, 0, &video_color_settings.color_saturation,
     set_color_setting, &video_color_settings.color_saturation},
    {"ColorContrast", 1000, RESOURCE_EVENT_NONE, 0, &video_color_settings.color_contrast,
     set_color_setting, &video_color_settings.color_contrast},
    {"ColorBrightness", 1000, RESOURCE_EVENT_NONE, 0, &video_color_settings.color_brightness,
     set_color_setting, &video_color_settings.color_brightness},
    {"ColorGamma", 880, RESOURCE_EVENT_NONE, 0, &video_color_settings.color_gamma,
     set_color_setting, &video_color_settings.color_gamma},
    {"PALEmulation", 0, RESOURCE_EVENT_NONE, 0, &video_color_settings.pal_emulation,
     set_pal_emulation, nullptr},
    {"PALScanLineShade", 667, RESOURCE_EVENT_NONE, 0, &video_color_settings.pal_scanline_shade,
     set_pal_setting, &video_color_settings.pal_scanline_shade},
    {"PALBlur", 500, RESOURCE_EVENT_NONE, 0, &video_color_settings.pal_blur, set_pal_setting,
     &video_color_settings.pal_blur},
    {"PALMode", 1, RESOURCE_EVENT_NONE, 0, &video_color_settings.pal_mode, set_pal_mode,
     nullptr},
    {nullptr, 0, RESOURCE_EVENT_NONE, 0, nullptr, nullptr, nullptr},
};

int video_color_resources_init(void)
{
    return resources_register_int(resources_int);
}

// Only remembers the canvas and rebuilds nothing. The pointer is borrowed, so replace or clear it
// before that canvas is freed.
void video_color_set_canvas(video_canvas_t *canvas)
{
    color_canvas = canvas;
}

int video_render_get_pal_emulation(void)
{
    return video_color_settings.pal_emulation;
}

// ---------------------------------------------------------------------------------------
// Generation

struct color_params_t {
    float sat;
    float bri;
    float con;
    float gam;
};

static color_params_t color_params(void)
{
    color_params_t p;
    p.sat = static_cast<float>(video_color_settings.color_saturation) / 1000.0f;
    // 1000 is neutral: it gives an offset of 0, while 0 gives -128 and 2000 gives +128. For the
    // other three settings 1000 means a factor of 1.
    p.bri = static_cast<float>(video_color_settings.color_brightness - 1000) * 0.128f;
    p.con = static_cast<float>(video_color_settings.color_contrast) / 1000.0f;
    p.gam = static_cast<float>(video_color_settings.color_gamma) / 1000.0f;
    return p;
}

// Adds brightness, multiplies by contrast, then applies a power curve scaled so that 255 stays 255
// whatever the gamma. With gamma 0.88 and neutral brightness and contrast, 128 becomes about 139.
// The result can exceed 255, so callers limit it.
float video_gamma_correct(float value, float gamma, float bri, float con)
{
    const float t = (value + bri) * con;
    // A negative base with a fractional exponent has no real power, so these values end here as
    // black.
    if (t <= 0.0f) {
        return 0.0f;
    }
    const float v = static_cast<float>(std::pow(255.0, 1.0 - gamma) * std::pow(t, gamma));
    return v < 0.0f ? 0.0f : v;
}

static uint8_t clamp_channel(float v)
{
    // Converted toward zero, then limited to 0-255.
    const double d = std::trunc(static_cast<double>(v));
    // The range is checked before the cast, because converting an out-of-range value to uint8_t is
    // undefined.
    if (d < 0.0) {
        return 0;
    }
    return d > 255.0 ? 255 : static_cast<uint8_t>(d);
}

// Red is Y plus V and blue is Y plus U, so green's factors follow from the luminance weights:
// 0.1145 / 0.5866 is about 0.195 and 0.2989 / 0.5866 about 0.510. Gamma is applied to each
// finished channel, not to Y.
void video_convert_yuv_to_rgb(const video_ycbcr_color_t *src, float sat, float bri, float con,
                              float gam, uint8_t *r, uint8_t *g, uint8_t *b)
{
    const float u = src->cb * sat;
    const float v = src->cr * sat;
    *r = clamp_channel(video_gamma_correct(src->y + v, gam, bri, con));
    *g = clamp_channel(
        video_gamma_correct(src->y - 0.19519264f * u - 0.5095466f * v, gam, bri, con));
    *b = clamp_channel(video_gamma_correct(src->y + u, gam, bri, con));
}

// Without PAL emulation, or with more than 16 colours, each colour gives one entry. Otherwise the
// result is a square table of colour pairs, which 16 colours keep within 256 entries. The caller
// owns the palette.
palette_t *video_palette_from_ycbcr(const video_ycbcr_color_t *src, unsigned int num_entries)
{
    const color_params_t p = color_params();
    if (!video_color_settings.pal_emulation || num_entries > 16) {
        palette_t *pal = palette_create(num_entries, nullptr);
        for (unsigned int i = 0; i < num_entries; i++) {
            palette_entry_t *e = &pal->entries[i];
            video_convert_yuv_to_rgb(&src[i], p.sat, p.bri, p.con, p.gam, &e->red, &e->green,
                                     &e->blue);
            e->dither = 0;
        }
        return pal;
    }
    palette_t *pal = palette_create(num_entries * num_entries, nullptr);
    for (unsigned int i = 0; i < num_entries; i++) {
        for (unsigned int j = 0; j < num_entries; j++) {
            // Entry i * n + j takes its brightness from colour j and the average chroma of i and
            // j; with 16 colours the pair 2 and 5 is entry 37. Where i equals j the colour is
            // unmixed.
            video_ycbcr_color_t mixed;
            mixed.y = src[j].y;
            mixed.cb = (src[i].cb + src[j].cb) * 0.5f;
            mixed.cr = (src[i].cr + src[j].cr) * 0.5f;
            palette_entry_t *e = &pal->entries[i * num_entries + j];
            video_convert_yuv_to_rgb(&mixed, p.sat, p.bri, p.con, p.gam, &e->red, &e->green,
                                     &e->blue);
            e->dither = 0;
        }
    }
    return pal;
}

// Stores fixed-point values scaled by 256, so the renderer can add integers. Saturation is already
// included in the chroma tables, where a setting of 1000 gives a factor of 256.
void video_render_build_ycbcr_tables(video_render_config_t *config,
                                     const video_ycbcr_color_t *src, unsigned int num_entries)
{
    video_render_color_tables_t *t = &config->color_tables;
    // At blur 500 the side weight is 32 and the centre weight 256 - 64 = 192. Two sides and the
    // centre add up to 256, so blurring leaves an even area as bright as before.
    const int w = (video_color_settings.pal_blur * 64) / 1000;
    const float s = static_cast<float>(video_color_settings.color_saturation) * 0.256f;
    for (unsigned int i = 0; i < num_entries && i < 256; i++) {
        const int y = static_cast<int>(src[i].y * 256.0f);
        t->ytableh[i] = y * w;
        t->ytablel[i] = y * (256 - 2 * w);
        t->cbtable[i] = static_cast<int>(src[i].cb * s);
        t->crtable[i] = static_cast<int>(src[i].cr * s);
    }
}

// The values are colour components already shifted to their place in a pixel. An index above 255
// is ignored. The gamma tables hold copies, so they stay unchanged until video_render_initraw
// runs.
void video_render_setrawrgb(unsigned int index, uint32_t r, uint32_t g, uint32_t b)
{
    if (index > 255) {
        return;
    }
    video_raw_red[index] = r;
    video_raw_green[index] = g;
    video_raw_blue[index] = b;
}

static unsigned int gamma_index(float v)
{
    const int n = static_cast<int>(v);  // v is never negative
    return n >= 256 ? 255 : static_cast<unsigned int>(n < 0 ? 0 : n);
}

void video_render_initraw(void)
{
    const color_params_t p = color_params();
    const float f = static_cast<float>(video_color_settings.pal_scanline_shade) / 1000.0f;
    for (int e = 0; e < 768; e++) {
        // Entry e stands for channel value e - 256, so entry 256 is value 0.
        const float v = video_gamma_correct(static_cast<float>(e - 256), p.gam, p.bri, p.con);
        const unsigned int n = gamma_index(v);
        video_gamma_red[e] = video_raw_red[n];
        video_gamma_green[e] = video_raw_green[n];
        video_gamma_blue[e] = video_raw_blue[n];
        // The shade is taken from v before its limit to 255. At a setting of 667 a v of 300 gives
        // index 200, where the limited value would give 170.
        const unsigned int ns = gamma_index(v * f);
        video_gamma_red_shade[e] = video_raw_red[ns];
        video_gamma_green_shade[e] = video_raw_green[ns];
        video_gamma_blue_shade[e] = video_raw_blue[ns];
    }
}

// Copies the description but not the entries it points to, so those must outlive their use by the
// canvas. The palette changes only at the next video_color_update_palette.
void video_color_set_description(video_canvas_t *canvas, const video_color_desc_t *desc)
{
    if (canvas == nullptr || desc == nullptr) {
        return;
    }
    canvas->videoconfig->color_desc = *desc;
}

// The luminance weights add up to 1 and each chroma row to 0, so a grey keeps its level as Y and
// has no colour part.
static void palette_to_ycbcr(const palette_t *p, video_ycbcr_color_t *dst)
{
    for (unsigned int i = 0; i < p->num_entries; i++) {
        const float r = p->entries[i].red;
        const float g = p->entries[i].green;
        const float b = p->entries[i].blue;
        dst[i].y = 0.2989f * r + 0.5866f * g + 0.1145f * b;
        dst[i].cb = -0.168736f * r - 0.331264f * g + 0.5f * b;
        dst[i].cr = 0.5f * r - 0.418688f * g - 0.081312f * b;
    }
}

// Places each colour on a circle: angle plus phase, in degrees, gives the direction and the
// saturation is the radius. A direction of 0 means grey, and a negative one points to the opposite
// side.
static void description_to_ycbcr(const video_color_desc_t *desc, video_ycbcr_color_t *dst)
{
    for (unsigned int i = 0; i < desc->num_entries; i++) {
        const video_color_entry_t *e = &desc->entries[i];
        const double theta =
            (static_cast<double>(e->angle) + desc->phase) * 0.017453292519943295;
        const double c = desc->saturation * std::cos(theta);
        const double s = desc->saturation * std::sin(theta);
        dst[i].y = e->luminance;
        if (e->direction == 0) {
            dst[i].cb = 0.0f;
            dst[i].cr = 0.0f;
        } else if (e->direction > 0) {
            // The divisors undo the usual scaling of U and V, because the RGB conversion adds
            // these values to Y directly. A saturation of 50 at 0 degrees gives a cb of about
            // 101.4 and a cr of 0.
            dst[i].cb = static_cast<float>(c / 0.493111);
            dst[i].cr = static_cast<float>(s / 0.877283);
        } else {
            dst[i].cb = static_cast<float>(-c / 0.493111);
            dst[i].cr = static_cast<float>(-s / 0.877283);
        }
    }
}

// Without a canvas or a description there is nothing to build, which counts as success so that
// setters still work early. On -1 the canvas keeps its previous palette.
int video_color_update_palette(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return 0;
    }
    video_render_config_t *config = canvas->videoconfig;
    const video_color_desc_t *desc = &config->color_desc;
    if (desc->entries == nullptr || desc->num_entries == 0) {
        return 0;
    }
    const unsigned int n = desc->num_entries;
    auto *ycbcr = static_cast<video_ycbcr_color_t *>(
        lib_malloc(sizeof(video_ycbcr_color_t) * n));
    palette_t *palette;

    if (config->external_palette) {
        palette = palette_create(n, nullptr);
        // In console or ksid mode the file is not read and the palette stays as created.
        if (!video_disabled_mode()
            && palette_load(config->external_palette_name, palette) < 0) {
            palette_free(palette);
            lib_free(ycbcr);
            return -1;
        }
        // Runs only after a successful load, so a missing file leaves the gamma and filter tables
        // as they were.
        video_render_initraw();
        palette_to_ycbcr(palette, ycbcr);
        video_render_build_ycbcr_tables(config, ycbcr, n);
        // Without emulation the file's colours are used as they are, untouched by the colour
        // settings. With it they serve only as the source of the pair palette, so the loaded one
        // is freed first.
        if (video_color_settings.pal_emulation) {
            palette_free(palette);
            palette = video_palette_from_ycbcr(ycbcr, n);
        }
    } else {
        video_render_initraw();
        description_to_ycbcr(desc, ycbcr);
        video_render_build_ycbcr_tables(config, ycbcr, n);
        palette = video_palette_from_ycbcr(ycbcr, n);
    }
    lib_free(ycbcr);
    if (palette == nullptr) {
        return -1;
    }
    // From here the canvas owns the palette; only a refusal leaves it to be freed here.
    if (video_canvas_palette_set(canvas, palette) < 0) {
        palette_free(palette);
        return -1;
    }
    return 0;
}
