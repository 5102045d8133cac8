// The PPM screenshot driver: the plain "P3" form, one text line per pixel.
#include "video/gfxoutput/ppmdrv.h"

#include <cstdio>
#include <string>

#include "video/gfxoutput/gfxoutput_file.h"
#include "video/video_canvas.h"

namespace {

// Has a frame-buffer routine, so with SavePalemu on screenshot_save calls ppmdrv_save_framebuffer
// in place of ppmdrv_save. The empty slot before it is the recording one.
gfxoutput_driver_t ppm_drv = {
    "PPM", "PPM screenshot", "ppm", ppmdrv_open, ppmdrv_close, ppmdrv_write, ppmdrv_save,
    nullptr, ppmdrv_save_framebuffer,
};

// Expects three bytes per pixel, red, green, blue. The values are padded to three places, so 0,
// 128, 255 gives a line of 12 characters with its newline. Stops at the first failed print.
int write_pixels(FILE *fd, const uint8_t *rgb, unsigned int count)
{
    for (unsigned int i = 0; i < count; i++) {
        if (std::fprintf(fd, "%3d %3d %3d\n", rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]) < 0) {
            return -1;
        }
    }
    return 0;
}

// The comment must start with # and bring its own newline, because the width follows it directly;
// without the newline the size would become part of the comment. The closing 255 is the highest
// colour value.
std::string header(const char *comment, unsigned int width, unsigned int height)
{
    return std::string("P3\n") + comment + std::to_string(width) + " " + std::to_string(height)
           + "\n255\n";
}

} // namespace

// The line buffer gets three bytes per pixel to match the RGB24 mode that ppmdrv_write asks for.
int ppmdrv_open(screenshot_t *screenshot, const char *filename)
{
    const std::string head = header("# Kelp generated PPM screenshot\n", screenshot->width,
                                    screenshot->height);
    return gfxoutput_file_open<gfxoutput_file_t>(screenshot, filename, ppm_drv.default_extension,
                                                 head.data(), head.size(),
                                                 static_cast<size_t>(screenshot->width) * 3)
                   != nullptr
               ? 0
               : -1;
}

int ppmdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<gfxoutput_file_t>(screenshot);
    const uint8_t *rgb = gfxoutput_file_next_line(screenshot, file, SCREENSHOT_MODE_RGB24);
    // No line from the converter means nothing is written and the save fails.
    return rgb != nullptr ? write_pixels(file->fd, rgb, screenshot->width) : -1;
}

int ppmdrv_close(screenshot_t *screenshot)
{
    return gfxoutput_file_close(screenshot, gfxoutput_file_of<gfxoutput_file_t>(screenshot), 0);
}

int ppmdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, ppmdrv_open, ppmdrv_write, ppmdrv_close);
}

int ppmdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    std::vector<uint8_t> rgb;
    // The pixels are fetched before the file is created, so a canvas that cannot be read leaves no
    // file behind.
    if (gfxoutput_canvas_pixels(canvas, false, &rgb) < 0) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const std::string head = header("# Sorrel generated PPM screenshot\n", w, canvas->height);
    FILE *fd = gfxoutput_file_create(filename, ppm_drv.default_extension, head.data(),
                                     head.size(), nullptr);
    if (fd == nullptr) {
        return -1;
    }
    int result = 0;
    for (unsigned int y = 0; y < canvas->height && result == 0; y++) {
        // The rows lie one after another without gaps, w * 3 bytes each: with w = 320, row 2
        // starts at byte 1920.
        result = write_pixels(fd, rgb.data() + static_cast<size_t>(y) * w * 3, w);
    }
    // Output is buffered, so a full disk may show up only here. The file is closed after a failed
    // row too, and an earlier error is kept.
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    return result;
}

void ppmdrv_init(void)
{
    gfxoutput_register(&ppm_drv);
}
