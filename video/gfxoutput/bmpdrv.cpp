// The BMP screenshot driver: uncompressed Windows bitmaps, bottom-up, at 1, 4, 8 or 24 bits
// per pixel by the palette's size. The pixel area is kept in memory and written at close.
#include "video/gfxoutput/bmpdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/util.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"
#include "video/video_canvas.h"

namespace {

struct gfxoutputdrv_data_t {
    FILE *fd;
    char *ext_filename;
    uint8_t *data;      // one converted line
    uint8_t *bmp_data;  // the whole pixel area, bottom-up
    unsigned int line;
    unsigned int bpp;
    size_t row_size;
};

gfxoutput_driver_t bmp_drv = {
    "BMP", "BMP screenshot", "bmp", bmpdrv_open, bmpdrv_close, bmpdrv_write, bmpdrv_save,
    nullptr, bmpdrv_save_framebuffer,
};

size_t bmp_row_size(unsigned int width, unsigned int bpp)
{
    return (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
}

// The 54 header bytes; the palette count goes into the colour fields (0 for 24 bits).
int write_headers(FILE *fd, unsigned int width, unsigned int height, unsigned int bpp,
                  unsigned int colors, unsigned int ppm_x, unsigned int ppm_y)
{
    const unsigned int palette_size = bpp == 24 ? 0 : colors * 4;
    uint8_t header[54];
    std::memset(header, 0, sizeof(header));
    header[0] = 'B';
    header[1] = 'M';
    util_u32_to_le_buf(header + 2, static_cast<uint32_t>(54 + palette_size + bmp_row_size(width, bpp) * height));
    util_u32_to_le_buf(header + 10, 54 + palette_size);
    util_u32_to_le_buf(header + 14, 40);
    util_u32_to_le_buf(header + 18, width);
    util_u32_to_le_buf(header + 22, height);
    util_u16_to_le_buf(header + 26, 1);
    util_u16_to_le_buf(header + 28, bpp);
    util_u32_to_le_buf(header + 38, ppm_x);
    util_u32_to_le_buf(header + 42, ppm_y);
    util_u32_to_le_buf(header + 46, bpp == 24 ? 0 : colors);
    util_u32_to_le_buf(header + 50, bpp == 24 ? 0 : colors);
    return std::fwrite(header, sizeof(header), 1, fd) == 1 ? 0 : -1;
}

unsigned int dpi_to_ppm(unsigned int dpi)
{
    return (dpi * 10000 / 2) / 127;
}

} // namespace

int bmpdrv_open(screenshot_t *screenshot, const char *filename)
{
    const palette_t *palette = screenshot->palette;
    const unsigned int colors = palette != nullptr ? palette->num_entries : 0;
    unsigned int bpp;
    if (colors <= 2) {
        bpp = 1;
    } else if (colors <= 16) {
        bpp = 4;
    } else if (colors <= 256) {
        bpp = 8;
    } else {
        bpp = 24;
    }

    char *name = gfxoutput_file_name(filename, bmp_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    if (fd == nullptr) {
        lib_free(name);
        return -1;
    }
    int ok = write_headers(fd, screenshot->width, screenshot->height, bpp, colors,
                           dpi_to_ppm(screenshot->dpi_x), dpi_to_ppm(screenshot->dpi_y));
    for (unsigned int i = 0; ok == 0 && bpp != 24 && i < colors; i++) {
        const uint8_t entry[4] = {palette->entries[i].blue, palette->entries[i].green,
                                  palette->entries[i].red, 0};
        if (std::fwrite(entry, 4, 1, fd) != 1) {
            ok = -1;
        }
    }
    if (ok < 0) {
        std::fclose(fd);
        lib_free(name);
        return -1;
    }
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = name;
    sdata->bpp = bpp;
    sdata->row_size = bmp_row_size(screenshot->width, bpp);
    sdata->data = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(screenshot->width) * 3 + 1));
    sdata->bmp_data = static_cast<uint8_t *>(lib_calloc(sdata->row_size * screenshot->height + 1, 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int bmpdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    const unsigned int line = sdata->line++;
    if (line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(line),
                             sdata->bpp == 24 ? SCREENSHOT_MODE_RGB24 : SCREENSHOT_MODE_PALETTE);
    uint8_t *row = sdata->bmp_data + sdata->row_size * (screenshot->height - 1 - line);
    const uint8_t *px = sdata->data;
    const unsigned int width = screenshot->width;
    switch (sdata->bpp) {
        case 1:
            for (unsigned int i = 0; i < width; i++) {
                if (px[i] != 0) {
                    row[i / 8] = static_cast<uint8_t>(row[i / 8] | (0x80 >> (i & 7)));
                }
            }
            break;
        case 4:
            for (unsigned int i = 0; i < width; i++) {
                row[i / 2] = static_cast<uint8_t>(row[i / 2] | ((i & 1) ? (px[i] & 0x0f) : (px[i] << 4)));
            }
            break;
        case 8:
            std::memcpy(row, px, width);
            break;
        default:
            for (unsigned int i = 0; i < width; i++) {
                row[i * 3] = px[i * 3 + 2];
                row[i * 3 + 1] = px[i * 3 + 1];
                row[i * 3 + 2] = px[i * 3];
            }
            break;
    }
    return 0;
}

int bmpdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata == nullptr) {
        return 0;
    }
    const size_t size = sdata->row_size * screenshot->height;
    int result = 0;
    if (size > 0 && std::fwrite(sdata->bmp_data, size, 1, sdata->fd) != 1) {
        result = -1;
    }
    if (std::fclose(sdata->fd) != 0) {
        result = -1;
    }
    lib_free(sdata->data);
    lib_free(sdata->bmp_data);
    lib_free(sdata->ext_filename);
    lib_free(sdata);
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

int bmpdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, bmpdrv_open, bmpdrv_write, bmpdrv_close);
}

int bmpdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    uint8_t *frame = gfxoutput_render_canvas(canvas);
    if (frame == nullptr) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const unsigned int h = canvas->height;
    const size_t pitch = static_cast<size_t>(w) * canvas->depth / 8;
    const size_t row_size = bmp_row_size(w, 24);
    auto *pixels = static_cast<uint8_t *>(lib_calloc(row_size * h + 1, 1));
    auto *rgb = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(w) * 3 + 1));
    int result = 0;
    for (unsigned int y = 0; y < h && result == 0; y++) {
        result = gfxoutput_convert_to_rgb(frame + y * pitch, rgb, w, 1, canvas->depth,
                                          canvas->pixel_format, canvas->palette);
        uint8_t *row = pixels + row_size * (h - 1 - y);
        for (unsigned int x = 0; x < w; x++) {
            row[x * 3] = rgb[x * 3 + 2];
            row[x * 3 + 1] = rgb[x * 3 + 1];
            row[x * 3 + 2] = rgb[x * 3];
        }
    }
    lib_free(rgb);
    lib_free(frame);
    if (result < 0) {
        lib_free(pixels);
        return -1;
    }
    char *name = gfxoutput_file_name(filename, bmp_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    lib_free(name);
    if (fd == nullptr) {
        lib_free(pixels);
        return -1;
    }
    result = write_headers(fd, w, h, 24, 0, 3937, 3937);
    if (result == 0 && row_size * h > 0 && std::fwrite(pixels, row_size * h, 1, fd) != 1) {
        result = -1;
    }
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    lib_free(pixels);
    return result;
}

void bmpdrv_init(void)
{
    gfxoutput_register(&bmp_drv);
}
