// The record through which the video layer reaches the platform's canvas operations.
#include "video/video_canvas_host.h"

#include "video/video_canvas_headless.h"

// Passes the video layer's canvas calls on through one pointer shared by all canvases. It starts
// at the headless host and is never null, so the forwarding functions call through it unchecked.
static const video_canvas_host_ui_hooks_t *canvas_host = &video_canvas_headless_host;

// Takes effect at once for existing canvases too. Since host_data belongs to the host that set it,
// switch before a canvas is initialised or after it is destroyed. The record is not copied and
// must stay alive while installed.
void video_canvas_host_set_ui_hooks(const video_canvas_host_ui_hooks_t *host)
{
    canvas_host = host != nullptr ? host : &video_canvas_headless_host;
}

const video_canvas_host_ui_hooks_t *video_canvas_host_get(void)
{
    return canvas_host;
}

void video_canvas_host_init(video_canvas_t *canvas)
{
    canvas_host->init(canvas);
}

video_canvas_t *video_canvas_host_create(video_canvas_t *canvas, unsigned int *width,
                                         unsigned int *height, int mapped)
{
    return canvas_host->create(canvas, width, height, mapped);
}

void video_canvas_host_destroy(video_canvas_t *canvas)
{
    canvas_host->destroy(canvas);
}

void video_canvas_host_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys,
                               unsigned int xi, unsigned int yi, unsigned int w, unsigned int h)
{
    canvas_host->refresh(canvas, xs, ys, xi, yi, w, h);
}

void video_canvas_host_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    canvas_host->resize(canvas, width, height);
}

int video_canvas_host_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    return canvas_host->set_palette(canvas, palette);
}
