// The PNG screenshot driver, through libpng: 8-bit red, green, blue and alpha rows, every
// pixel opaque.
#include "video/gfxoutput/pngdrv.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "framework/lib.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/video_canvas.h"

namespace {

struct gfxoutputdrv_data_t {
    FILE *fd;
    char *ext_filename;
    uint8_t *data;  // one line of red, green, blue, 0
    unsigned int line;
    png_structp png_ptr;
    png_infop info_ptr;
};

gfxoutput_driver_t png_drv = {
    "PNG", "PNG screenshot", "png", pngdrv_open, pngdrv_close, pngdrv_write, pngdrv_save,
    nullptr, pngdrv_save_framebuffer,
};

// Creates the file and writes the header; the buffer's alpha bytes are written inverted, so
// the 0 that the converters leave there becomes 255 (opaque). Everything is undone on failure.
int png_start(const char *filename, unsigned int width, unsigned int height, FILE **fd_out,
              png_structp *png_out, png_infop *info_out)
{
    png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ptr == nullptr) {
        return -1;
    }
    png_infop info_ptr = png_create_info_struct(png_ptr);
    if (info_ptr == nullptr) {
        png_destroy_write_struct(&png_ptr, nullptr);
        return -1;
    }
    char *name = gfxoutput_file_name(filename, png_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    lib_free(name);
    if (fd == nullptr) {
        png_destroy_write_struct(&png_ptr, &info_ptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png_ptr))) {
        png_destroy_write_struct(&png_ptr, &info_ptr);
        std::fclose(fd);
        return -1;
    }
    png_init_io(png_ptr, fd);
    png_set_compression_level(png_ptr, 9);
    png_set_IHDR(png_ptr, info_ptr, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_ptr, info_ptr);
    png_set_invert_alpha(png_ptr);
    *fd_out = fd;
    *png_out = png_ptr;
    *info_out = info_ptr;
    return 0;
}

int png_put_row(png_structp png_ptr, uint8_t *row)
{
    if (setjmp(png_jmpbuf(png_ptr))) {
        return -1;
    }
    png_write_row(png_ptr, row);
    return 0;
}

int png_end(png_structp png_ptr, png_infop info_ptr)
{
    if (setjmp(png_jmpbuf(png_ptr))) {
        return -1;
    }
    png_write_end(png_ptr, info_ptr);
    return 0;
}

// Ends the picture, frees the library's structures and closes the file (always).
int png_finish(FILE *fd, png_structp png_ptr, png_infop info_ptr, int ok)
{
    int result = ok == 0 ? png_end(png_ptr, info_ptr) : -1;
    png_destroy_write_struct(&png_ptr, &info_ptr);
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    return result;
}

} // namespace

int pngdrv_open(screenshot_t *screenshot, const char *filename)
{
    FILE *fd = nullptr;
    png_structp png_ptr = nullptr;
    png_infop info_ptr = nullptr;
    if (png_start(filename, screenshot->width, screenshot->height, &fd, &png_ptr, &info_ptr) < 0) {
        return -1;
    }
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = nullptr;
    sdata->png_ptr = png_ptr;
    sdata->info_ptr = info_ptr;
    sdata->data = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(screenshot->width) * 4 + 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int pngdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata->line >= screenshot->height) {
        return -1;  // libpng takes no rows past the height
    }
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(sdata->line),
                             SCREENSHOT_MODE_RGB32);
    sdata->line++;
    return png_put_row(sdata->png_ptr, sdata->data);
}

int pngdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata == nullptr) {
        return 0;
    }
    // A picture with rows missing cannot be ended; the file is closed all the same.
    const int ok = sdata->line == screenshot->height ? 0 : -1;
    const int result = png_finish(sdata->fd, sdata->png_ptr, sdata->info_ptr, ok);
    lib_free(sdata->data);
    lib_free(sdata);
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

int pngdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, pngdrv_open, pngdrv_write, pngdrv_close);
}

int pngdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    uint8_t *frame = gfxoutput_render_canvas(canvas);
    if (frame == nullptr) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const unsigned int h = canvas->height;
    FILE *fd = nullptr;
    png_structp png_ptr = nullptr;
    png_infop info_ptr = nullptr;
    if (png_start(filename, w, h, &fd, &png_ptr, &info_ptr) < 0) {
        lib_free(frame);
        return -1;
    }
    const size_t pitch = static_cast<size_t>(w) * canvas->depth / 8;
    auto *rgba = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(w) * 4 + 1));
    int result = 0;
    for (unsigned int y = 0; y < h && result == 0; y++) {
        result = gfxoutput_convert_to_rgba(frame + y * pitch, rgba, w, 1, canvas->depth,
                                           canvas->pixel_format, canvas->palette);
        // The spare byte of a 32-bit surface is no transparency: every pixel is opaque.
        for (unsigned int x = 0; x < w; x++) {
            rgba[x * 4 + 3] = 0;
        }
        if (result == 0) {
            result = png_put_row(png_ptr, rgba);
        }
    }
    result = png_finish(fd, png_ptr, info_ptr, result);
    lib_free(rgba);
    lib_free(frame);
    return result;
}

void pngdrv_init(void)
{
    gfxoutput_register(&png_drv);
}
