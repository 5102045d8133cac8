// The per-chip video settings and options (double size, double scan, Scale2x, palette file,
// external palette, fullscreen where the platform lists devices), and the platform's own
// video settings.
#pragma once

struct video_canvas_t;
struct video_chip_cap_t;

struct video_resource_chip_t;

struct video_resource_chip_mode_t {
    video_resource_chip_t *resource_chip;
    unsigned int device;
};

struct video_resource_chip_t {
    video_canvas_t **canvas;  // the variable that holds the chip's canvas
    video_chip_cap_t *video_chip_cap;
    int double_scan_enabled;
    int double_size_enabled;
    int hw_scale_enabled;
    int scale2x_enabled;
    int fullscreen_enabled;
    int fullscreen_statusbar_enabled;
    char *fullscreen_device;  // owned
    int fullscreen_double_size_enabled;
    int fullscreen_double_scan_enabled;
    int fullscreen_mode[4];
    int external_palette_enabled;
    char *external_palette_name;  // owned
    int double_buffer;
    video_resource_chip_mode_t mode_records[4];
};

int video_resources_chip_init(const char *chipname, video_canvas_t **canvas,
                              video_chip_cap_t *video_chip_cap);
void video_resources_chip_shutdown(video_canvas_t *canvas);
int video_cmdline_options_chip_init(const char *chipname, video_chip_cap_t *video_chip_cap);

void video_render_config_init(struct video_render_config_t *config);

// The platform's own video settings, through the canvas host's record.
int video_resources_init(void);
void video_resources_shutdown(void);
