// The PCX screenshot driver: version 5, one plane of 8 bits per pixel, run-length encoded
// lines, and the 256-colour palette after the picture.
#include "video/gfxoutput/pcxdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/util.h"
#include "video/gfxoutput/gfxoutput_file.h"
#include "video/palette.h"

namespace {

// The line buffer holds one line of palette indexes.
struct pcx_file_t : gfxoutput_file_t {
    // The worst case is a line in which every pixel is a run of its own with a value of 0xc0 or
    // more, taking two bytes each.
    std::vector<uint8_t> pcx_data;  // the encoded line, at most 2 x width bytes
};

gfxoutput_driver_t pcx_drv = {
    "PCX", "PCX screenshot", "pcx", pcxdrv_open, pcxdrv_close, pcxdrv_write, pcxdrv_save,
    nullptr, nullptr,
};

// One run into the output; the number of bytes it took.
size_t put_run(uint8_t *out, uint8_t value, unsigned int count)
{
    if (count == 1 && value < 0xc0) {
        out[0] = value;
        return 1;
    }
    out[0] = static_cast<uint8_t>(0xc0 + count);
    out[1] = value;
    return 2;
}

} // namespace

int pcxdrv_open(screenshot_t *screenshot, const char *filename)
{
    if (!gfxoutput_file_palette_fits(screenshot)) {
        return -1;
    }
    uint8_t header[128];
    std::memset(header, 0, sizeof(header));
    header[0] = 0x0a;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The header holds the last column and row, not the size: 320 x 200 is stored as 319 and 199.
    // The first column and row stay 0 from the memset.
    util_u16_to_le_buf(header + 8, screenshot->width - 1);
    util_u16_to_le_buf(header + 10, screenshot->height - 1);
    util_u16_to_le_buf(header + 12, screenshot->dpi_x);
    util_u16_to_le_buf(header + 14, screenshot->dpi_y);
    header[65] = 1;
    // Bytes per encoded line before compression, which equals the width with one plane of one byte
    // per pixel.
    util_u16_to_le_buf(header + 66, screenshot->width);
    auto *file = gfxoutput_file_open<pcx_file_t>(screenshot, filename, pcx_drv.default_extension,
                                                 header, sizeof(header), screenshot->width);
    if (file == nullptr) {
        return -1;
    }
    file->pcx_data.assign(static_cast<size_t>(screenshot->width) * 2 + 1, 0);
    return 0;
}

int pcxdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<pcx_file_t>(screenshot);
    const uint8_t *line = gfxoutput_file_next_line(screenshot, file, SCREENSHOT_MODE_PALETTE);
    if (line == nullptr) {
        return -1;
    }
    uint8_t *out = file->pcx_data.data();
    size_t size = 0;
    unsigned int count = 0;
    uint8_t value = 0;
    // Gathers equal neighbours and puts out a run when the value changes or the run is full.
    // Seventy pixels of index 5 become 0xff 0x05 for the first 63 and 0xc7 0x05 for the other 7.
    for (unsigned int i = 0; i < screenshot->width; i++) {
        if (count > 0 && line[i] == value) {
            count++;
            if (count == 63) {
                size += put_run(out + size, value, count);
                // A count of 0 means no run is open, so the next pixel starts a new one even if
                // its value is the same.
                count = 0;
            }
            continue;
        }
        if (count > 0) {
            size += put_run(out + size, value, count);
        }
        value = line[i];
        count = 1;
    }
    // The last run has no following change of value to put it out. Runs end with the line and do
    // not carry over to the next.
    if (count > 0) {
        size += put_run(out + size, value, count);
    }
    // fwrite returns 0 for a size of 0, which would look like a failure on an empty line.
    if (size > 0 && std::fwrite(out, size, 1, file->fd) != 1) {
        return -1;
    }
    return 0;
}

int pcxdrv_close(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<pcx_file_t>(screenshot);
    // Nothing is open, so there is no file to add the palette to.
    if (file == nullptr) {
        return 0;
    }
    // The marker byte and 256 colours must be the last 769 bytes of the file, so they go out after
    // all lines and just before closing. Colours the palette lacks stay black.
    uint8_t tail[1 + 768];
    std::memset(tail, 0, sizeof(tail));
    tail[0] = 0x0c;
    const palette_t *palette = screenshot->palette;
    const unsigned int entries = palette != nullptr ? palette->num_entries : 0;
    for (unsigned int i = 0; i < entries && i < 256; i++) {
        tail[1 + i * 3] = palette->entries[i].red;
        tail[2 + i * 3] = palette->entries[i].green;
        tail[3 + i * 3] = palette->entries[i].blue;
    }
    // A failed palette write still goes on to the close, which is handed the result.
    const int result = std::fwrite(tail, sizeof(tail), 1, file->fd) == 1 ? 0 : -1;
    return gfxoutput_file_close(screenshot, file, result);
}

int pcxdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, pcxdrv_open, pcxdrv_write, pcxdrv_close);
}

void pcxdrv_init(void)
{
    gfxoutput_register(&pcx_drv);
}
