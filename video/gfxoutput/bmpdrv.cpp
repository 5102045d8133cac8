// The BMP screenshot driver: uncompressed Windows bitmaps, bottom-up, at 1, 4, 8 or 24 bits
// per pixel by the palette's size. The pixel area is kept in memory and written at close.
#include "video/gfxoutput/bmpdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/util.h"
#include "video/gfxoutput/gfxoutput_file.h"
#include "video/palette.h"
#include "video/video_canvas.h"

namespace {

// Builds a BMP in memory and writes it in one go, by two routes. The line route runs bmpdrv_open,
// then bmpdrv_write once per screen line, then bmpdrv_close, with bmp_file_t carrying the pixel
// area between the calls. The canvas route, bmpdrv_save_framebuffer, does the whole job in one
// call at 24 bits. Both take their headers from bmp_headers and their row length from
// bmp_row_size, so the sizes in the header and the bytes written have to change together.
constexpr size_t kHeaderSize = 54;

// The line buffer holds one converted line (indexes, or red, green, blue at 24 bits).
struct bmp_file_t : gfxoutput_file_t {
    std::vector<uint8_t> bmp_data;  // the whole pixel area, bottom-up
    // Set from the palette in bmpdrv_open; it decides both the line mode requested and the packing
    // in bmpdrv_write.
    unsigned int bpp = 0;
    // Bytes per row in the file, padding included, so it can exceed the bytes the pixels need.
    size_t row_size = 0;
};

gfxoutput_driver_t bmp_drv = {
    "BMP", "BMP screenshot", "bmp", bmpdrv_open, bmpdrv_close, bmpdrv_write, bmpdrv_save,
    nullptr, bmpdrv_save_framebuffer,
};

// BMP rows are padded to a multiple of four bytes, so the bits are rounded up to whole 32-bit
// words. Ten pixels at 24 bits are 240 bits: (240 + 31) / 32 = 8 words, or 32 bytes, of which 30
// hold pixels.
size_t bmp_row_size(unsigned int width, unsigned int bpp)
{
    return (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
}

// The file and info headers, then (below 24 bits) room for the palette of colors entries:
// the palette count goes into the colour fields (0 for 24 bits).
std::vector<uint8_t> bmp_headers(unsigned int width, unsigned int height, unsigned int bpp,
                                 unsigned int colors, unsigned int ppm_x, unsigned int ppm_y)
{
    const unsigned int palette_size = bpp == 24 ? 0 : colors * 4;
    // Fields not set below stay 0, which for the compression field means uncompressed.
    std::vector<uint8_t> header(kHeaderSize + palette_size, 0);
    uint8_t *h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    // The file size. For 320 x 200 with 16 colours at 4 bits it is 54 + 64 + 160 * 200 = 32118,
    // and the pixel offset stored next is 118.
    util_u32_to_le_buf(h + 2, static_cast<uint32_t>(kHeaderSize + palette_size
                                                    + bmp_row_size(width, bpp) * height));
    util_u32_to_le_buf(h + 10, static_cast<uint32_t>(kHeaderSize + palette_size));
    util_u32_to_le_buf(h + 14, 40);
    util_u32_to_le_buf(h + 18, width);
    // A positive height declares the rows bottom-up, which is why both writers fill their area
    // from the last row backwards.
    util_u32_to_le_buf(h + 22, height);
    util_u16_to_le_buf(h + 26, 1);
    util_u16_to_le_buf(h + 28, bpp);
    util_u32_to_le_buf(h + 38, ppm_x);
    util_u32_to_le_buf(h + 42, ppm_y);
    util_u32_to_le_buf(h + 46, bpp == 24 ? 0 : colors);
    util_u32_to_le_buf(h + 50, bpp == 24 ? 0 : colors);
    return header;
}

// An inch is 0.0254 m, so this is dpi * 10000 / 254 in whole numbers, rounded down: 96 dpi gives
// 480000 / 127 = 3779.
unsigned int dpi_to_ppm(unsigned int dpi)
{
    return (dpi * 10000 / 2) / 127;
}

// Red, green, blue pixels into a row of blue, green, red.
void put_bgr(uint8_t *row, const uint8_t *rgb, unsigned int width)
{
    for (unsigned int i = 0; i < width; i++) {
        row[i * 3] = rgb[i * 3 + 2];
        row[i * 3 + 1] = rgb[i * 3 + 1];
        row[i * 3 + 2] = rgb[i * 3];
    }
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

    std::vector<uint8_t> header = bmp_headers(screenshot->width, screenshot->height, bpp, colors,
                                              dpi_to_ppm(screenshot->dpi_x),
                                              dpi_to_ppm(screenshot->dpi_y));
    // Palette entries are stored blue, green, red and a fourth byte left at 0. At 24 bits the
    // header has no room for them, so the loop must not run.
    for (unsigned int i = 0; bpp != 24 && i < colors; i++) {
        uint8_t *entry = &header[kHeaderSize + i * 4];
        entry[0] = palette->entries[i].blue;
        entry[1] = palette->entries[i].green;
        entry[2] = palette->entries[i].red;
    }
    auto *file = gfxoutput_file_open<bmp_file_t>(screenshot, filename, bmp_drv.default_extension,
                                                 header.data(), header.size(),
                                                 static_cast<size_t>(screenshot->width) * 3);
    if (file == nullptr) {
        return -1;
    }
    file->bpp = bpp;
    file->row_size = bmp_row_size(screenshot->width, bpp);
    // The zeros matter: the 1 and 4 bit cases OR pixels into the row, and the padding is written
    // as it stands. The extra byte keeps the vector from being empty and is not written out.
    file->bmp_data.assign(file->row_size * screenshot->height + 1, 0);
    return 0;
}

int bmpdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<bmp_file_t>(screenshot);
    const uint8_t *px = gfxoutput_file_next_line(
        screenshot, file, file->bpp == 24 ? SCREENSHOT_MODE_RGB24 : SCREENSHOT_MODE_PALETTE);
    if (px == nullptr) {
        return -1;
    }
    const unsigned int line = file->line - 1;
    uint8_t *row = file->bmp_data.data() + file->row_size * (screenshot->height - 1 - line);
    const unsigned int width = screenshot->width;
    switch (file->bpp) {
        case 1:
            for (unsigned int i = 0; i < width; i++) {
                if (px[i] != 0) {
                    // The leftmost pixel takes the top bit: pixel 10 sets 0x80 >> 2 = 0x20 in byte
                    // 1.
                    row[i / 8] = static_cast<uint8_t>(row[i / 8] | (0x80 >> (i & 7)));
                }
            }
            break;
        case 4:
            for (unsigned int i = 0; i < width; i++) {
                // Even pixels fill the high half of a byte and odd ones the low half, so indexes
                // 1, 2, 3 become 0x12, 0x30.
                row[i / 2] = static_cast<uint8_t>(row[i / 2] | ((i & 1) ? (px[i] & 0x0f) : (px[i] << 4)));
            }
            break;
        case 8:
            std::memcpy(row, px, width);
            break;
        default:
            put_bgr(row, px, width);
            break;
    }
    return 0;
}

int bmpdrv_close(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<bmp_file_t>(screenshot);
    if (file == nullptr) {
        return 0;
    }
    const size_t size = file->row_size * screenshot->height;
    // An empty area skips fwrite, whose return of 0 for a zero size would otherwise count as a
    // failure. The file is closed after a failed write too, with the result passed along.
    const int result = size > 0 && std::fwrite(file->bmp_data.data(), size, 1, file->fd) != 1 ? -1 : 0;
    return gfxoutput_file_close(screenshot, file, result);
}

int bmpdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, bmpdrv_open, bmpdrv_write, bmpdrv_close);
}

int bmpdrv_save_framebuffer(const char *filename, video_canvas_t *canvas)
{
    std::vector<uint8_t> rgb;
    // The pixels are fetched before the file is created, so a failure here leaves no file behind.
    if (gfxoutput_canvas_pixels(canvas, false, &rgb) < 0) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const unsigned int h = canvas->height;
    const size_t row_size = bmp_row_size(w, 24);
    std::vector<uint8_t> area(row_size * h, 0);
    for (unsigned int y = 0; y < h; y++) {
        put_bgr(area.data() + row_size * (h - 1 - y), rgb.data() + static_cast<size_t>(y) * w * 3, w);
    }
    // 3937 pixels per metre is what dpi_to_ppm gives for 100 dpi.
    const std::vector<uint8_t> header = bmp_headers(w, h, 24, 0, 3937, 3937);
    FILE *fd = gfxoutput_file_create(filename, bmp_drv.default_extension, header.data(),
                                     header.size(), nullptr);
    if (fd == nullptr) {
        return -1;
    }
    int result = 0;
    if (!area.empty() && std::fwrite(area.data(), area.size(), 1, fd) != 1) {
        result = -1;
    }
    // Buffered data may reach the disk only at fclose, so its result counts as a write result.
    if (std::fclose(fd) != 0) {
        result = -1;
    }
    return result;
}

void bmpdrv_init(void)
{
    gfxoutput_register(&bmp_drv);
}
