// What the platform does for a canvas: create its window and surface, destroy it, show a
// rectangle of the draw buffer, resize it and install a palette. The platform fills this
// record; the headless host (video_canvas_headless.h) is the default.
#pragma once

struct palette_t;
struct video_canvas_t;

struct video_canvas_host_ui_hooks_t {
    // Fills the platform part of a new canvas.
    void (*init)(video_canvas_t *canvas);
    // Creates the window and surface for the visible size (which it may adjust), installs the
    // canvas's palette and sets the depth; the completed canvas, or NULL.
    video_canvas_t *(*create)(video_canvas_t *canvas, unsigned int *width, unsigned int *height,
                              int mapped);
    // Destroys the window and frees the canvas (video_canvas_destroy).
    void (*destroy)(video_canvas_t *canvas);
    // Shows w x h draw-buffer pixels from buffer pixel (xs, ys) at canvas position (xi, yi).
    void (*refresh)(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                    unsigned int yi, unsigned int w, unsigned int h);
    // The canvas's new visible size in draw-buffer pixels.
    void (*resize)(video_canvas_t *canvas, unsigned int width, unsigned int height);
    // Stores the palette in the canvas and recomputes the physical colours; 0 or -1.
    int (*set_palette)(video_canvas_t *canvas, palette_t *palette);
    // Declares the platform's own video settings; 0 or -1. May be NULL.
    int (*resources_init)(void);
    // Releases them. May be NULL.
    void (*resources_shutdown)(void);
};

// Installs the platform's record (NULL restores the headless host).
void video_canvas_host_set_ui_hooks(const video_canvas_host_ui_hooks_t *hooks);
const video_canvas_host_ui_hooks_t *video_canvas_host_get(void);

// The calls the video layer makes, through the installed record.
void video_canvas_host_init(video_canvas_t *canvas);
video_canvas_t *video_canvas_host_create(video_canvas_t *canvas, unsigned int *width,
                                         unsigned int *height, int mapped);
void video_canvas_host_destroy(video_canvas_t *canvas);
void video_canvas_host_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys,
                               unsigned int xi, unsigned int yi, unsigned int w, unsigned int h);
void video_canvas_host_resize(video_canvas_t *canvas, unsigned int width, unsigned int height);
int video_canvas_host_set_palette(video_canvas_t *canvas, palette_t *palette);
