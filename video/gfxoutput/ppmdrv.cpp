// The PPM screenshot driver: the plain "P3" form, one text line per pixel.
#include "video/gfxoutput/ppmdrv.h"

#include <cstdio>

#include "framework/lib.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/video_canvas.h"

namespace {

struct gfxoutputdrv_data_t {
    FILE *fd;
    char *ext_filename;
    uint8_t *data;  // one converted line, width x 3 bytes
    unsigned int line;
};

gfxoutput_driver_t ppm_drv = {
    "PPM", "PPM screenshot", "ppm", ppmdrv_open, ppmdrv_close, ppmdrv_write, ppmdrv_save,
    nullptr, ppmdrv_save_framebuffer,
};

int write_pixels(FILE *fd, const uint8_t *rgb, unsigned int count)
{
    for (unsigned int i = 0; i < count; i++) {
        if (std::fprintf(fd, "%3d %3d %3d\n", rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]) < 0) {
            return -1;
        }
    }
    return 0;
}

int write_header(FILE *fd, const char *comment, unsigned int width, unsigned int height)
{
    return std::fprintf(fd, "P3\n%s%u %u\n255\n", comment, width, height) < 0 ? -1 : 0;
}

} // namespace

int ppmdrv_open(screenshot_t *screenshot, const char *filename)
{
    char *name = gfxoutput_file_name(filename, ppm_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    if (fd == nullptr) {
        lib_free(name);
        return -1;
    }
    if (write_header(fd, "# Kelp generated PPM screenshot\n", screenshot->width,
                     screenshot->height)
        < 0) {
        std::fclose(fd);
        lib_free(name);
        return -1;
    }
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = name;
    sdata->data = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(screenshot->width) * 3 + 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int ppmdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(sdata->line),
                             SCREENSHOT_MODE_RGB24);
    sdata->line++;
    return write_pixels(sdata->fd, sdata->data, screenshot->width);
}

int ppmdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    int result = 0;
    if (sdata != nullptr) {
        if (std::fclose(sdata->fd) != 0) {
            result = -1;
        }
        lib_free(sdata->data);
        lib_free(sdata->ext_filename);
        lib_free(sdata);
        screenshot->gfxoutputdrv_data = nullptr;
    }
    return result;
}

int ppmdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, ppmdrv_open, ppmdrv_write, ppmdrv_close);
}

int ppmdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    uint8_t *frame = gfxoutput_render_canvas(canvas);
    if (frame == nullptr) {
        return -1;
    }
    char *name = gfxoutput_file_name(filename, ppm_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    lib_free(name);
    if (fd == nullptr) {
        lib_free(frame);
        return -1;
    }
    const unsigned int w = canvas->width;
    const size_t pitch = static_cast<size_t>(w) * canvas->depth / 8;
    auto *rgb = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(w) * 3 + 1));
    int result = write_header(fd, "# Sorrel generated PPM screenshot\n", w, canvas->height);
    for (unsigned int y = 0; y < canvas->height && result == 0; y++) {
        result = gfxoutput_convert_to_rgb(frame + y * pitch, rgb, w, 1, canvas->depth,
                                          canvas->pixel_format, canvas->palette);
        if (result == 0) {
            result = write_pixels(fd, rgb, w);
        }
    }
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    lib_free(rgb);
    lib_free(frame);
    return result;
}

void ppmdrv_init(void)
{
    gfxoutput_register(&ppm_drv);
}
