// Graphics output: the registry of drivers that take pictures out of the emulator (image
// files and the movie recorder), the driver record and the picture record handed to them,
// and the converters from rendered frame-buffer pixels to red, green and blue bytes.
#pragma once

#include <cstdint>

struct palette_t;
struct screenshot_s;
typedef struct screenshot_s screenshot_t;
struct video_canvas_t;

// Convert-line modes.
enum {
    SCREENSHOT_MODE_PALETTE = 0,  // one palette index per pixel
    SCREENSHOT_MODE_RGB32 = 1,    // red, green, blue, 0
    SCREENSHOT_MODE_RGB24 = 2,    // red, green, blue
};

// The picture of one frame as a driver sees it: filled by the chip's raster, completed by
// the screenshot front end.
struct screenshot_s {
    palette_t *palette;
    uint8_t *color_map;  // 256 entries: draw-buffer value -> palette index
    uint8_t *draw_buffer;
    unsigned int draw_buffer_line_size;  // bytes per line
    unsigned int width;
    unsigned int height;
    unsigned int max_width;
    unsigned int max_height;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    unsigned int x_offset;
    unsigned int y_offset;
    unsigned int first_shown_x;  // viewport's first x + extra off-screen border left
    unsigned int size_width;     // pixel width
    unsigned int size_height;    // pixel height
    unsigned int dpi_x;
    unsigned int dpi_y;
    void (*convert_line)(screenshot_t *screenshot, uint8_t *data, int line, int mode);
    void *gfxoutputdrv_data;  // the driver's, between open and close
};

// A driver: nine slots; an absent operation is NULL.
struct gfxoutput_driver_t {
    const char *name;
    const char *displayname;
    const char *default_extension;  // without the dot; NULL for the movie driver
    int (*open)(screenshot_t *screenshot, const char *filename);
    int (*close)(screenshot_t *screenshot);
    int (*write)(screenshot_t *screenshot);
    int (*save)(screenshot_t *screenshot, const char *filename);
    int (*record)(screenshot_t *screenshot);
    int (*savefb)(const char *filename, video_canvas_t *canvas);
};

// ---- Registry -------------------------------------------------------------------------
int gfxoutput_early_init(void);  // registers every driver, in the fixed order
int gfxoutput_init(void);        // opens the "Graphics Output" log
int gfxoutput_register(gfxoutput_driver_t *driver);
int gfxoutput_num_drivers(void);
gfxoutput_driver_t *gfxoutput_drivers_iter_init(void);
gfxoutput_driver_t *gfxoutput_drivers_iter_next(void);
gfxoutput_driver_t *gfxoutput_get_driver(const char *name);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
void gfxoutput_shutdown(void);

// ---- Frame-buffer converters: 0, or -1 for a depth other than 8, 16, 24, 32 -------------
int gfxoutput_convert_to_rgb(const uint8_t *src, uint8_t *dst, unsigned int width,
                             unsigned int height, int depth, int pixel_format,
                             const palette_t *palette);
int gfxoutput_convert_to_rgba(const uint8_t *src, uint8_t *dst, unsigned int width,
                              unsigned int height, int depth, int pixel_format,
                              const palette_t *palette);
