// The PNG screenshot driver, through libpng: 8-bit red, green, blue and alpha rows, every
// pixel opaque.
#include "video/gfxoutput/pngdrv.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "video/gfxoutput/gfxoutput_file.h"
#include "video/video_canvas.h"

namespace {

// The line buffer holds one line of red, green, blue, 0.
struct png_file_t : gfxoutput_file_t {
    png_structp png_ptr = nullptr;
    png_infop info_ptr = nullptr;
};

gfxoutput_driver_t png_drv = {
    "PNG", "PNG screenshot", "png", pngdrv_open, pngdrv_close, pngdrv_write, pngdrv_save,
    nullptr, pngdrv_save_framebuffer,
};

// Connects the library to the open file and writes the header; the buffer's alpha bytes
// are written inverted, so the 0 that the converters leave there becomes 255 (opaque). On
// failure nothing of the library is left; the file stays open for the caller to close.
int png_begin(FILE *fd, unsigned int width, unsigned int height, png_structp *png_out,
              png_infop *info_out)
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
    if (setjmp(png_jmpbuf(png_ptr))) {
        png_destroy_write_struct(&png_ptr, &info_ptr);
        return -1;
    }
    png_init_io(png_ptr, fd);
    png_set_compression_level(png_ptr, 9);
    png_set_IHDR(png_ptr, info_ptr, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_ptr, info_ptr);
    png_set_invert_alpha(png_ptr);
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

// Ends the picture when everything went well (ok 0) and frees the library's structures.
int png_finish(png_structp png_ptr, png_infop info_ptr, int ok)
{
    const int result = ok == 0 ? png_end(png_ptr, info_ptr) : -1;
    png_destroy_write_struct(&png_ptr, &info_ptr);
    return result;
}

} // namespace

int pngdrv_open(screenshot_t *screenshot, const char *filename)
{
    auto *file = gfxoutput_file_open<png_file_t>(screenshot, filename, png_drv.default_extension,
                                                 nullptr, 0,
                                                 static_cast<size_t>(screenshot->width) * 4);
    if (file == nullptr) {
        return -1;
    }
    if (png_begin(file->fd, screenshot->width, screenshot->height, &file->png_ptr,
                  &file->info_ptr)
        < 0) {
        gfxoutput_file_close(screenshot, file, -1);
        return -1;
    }
    return 0;
}

int pngdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<png_file_t>(screenshot);
    uint8_t *row = gfxoutput_file_next_line(screenshot, file, SCREENSHOT_MODE_RGB32);
    return row != nullptr ? png_put_row(file->png_ptr, row) : -1;  // no rows past the height
}

int pngdrv_close(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<png_file_t>(screenshot);
    if (file == nullptr) {
        return 0;
    }
    // A picture with rows missing cannot be ended; the file is closed all the same.
    const int ok = file->line == screenshot->height ? 0 : -1;
    return gfxoutput_file_close(screenshot, file, png_finish(file->png_ptr, file->info_ptr, ok));
}

int pngdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, pngdrv_open, pngdrv_write, pngdrv_close);
}

int pngdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    std::vector<uint8_t> rgba;
    if (gfxoutput_canvas_pixels(canvas, true, &rgba) < 0) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const unsigned int h = canvas->height;
    FILE *fd = gfxoutput_file_create(filename, png_drv.default_extension, nullptr, 0, nullptr);
    if (fd == nullptr) {
        return -1;
    }
    png_structp png_ptr = nullptr;
    png_infop info_ptr = nullptr;
    int result = png_begin(fd, w, h, &png_ptr, &info_ptr);
    if (result == 0) {
        for (unsigned int y = 0; y < h && result == 0; y++) {
            uint8_t *row = rgba.data() + static_cast<size_t>(y) * w * 4;
            // The spare byte of a 32-bit surface is no transparency: every pixel is opaque.
            for (unsigned int x = 0; x < w; x++) {
                row[x * 4 + 3] = 0;
            }
            result = png_put_row(png_ptr, row);
        }
        result = png_finish(png_ptr, info_ptr, result);
    }
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    return result;
}

void pngdrv_init(void)
{
    gfxoutput_register(&png_drv);
}
