// The PCX screenshot driver: version 5, one plane of 8 bits per pixel, run-length encoded
// lines, and the 256-colour palette after the picture.
#include "video/gfxoutput/pcxdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/util.h"
#include "framework/log.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"

namespace {

struct gfxoutputdrv_data_t {
    FILE *fd;
    char *ext_filename;
    uint8_t *data;      // palette indexes of one line
    uint8_t *pcx_data;  // the encoded line, at most 2 x width bytes
    unsigned int line;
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
    if (screenshot->palette != nullptr && screenshot->palette->num_entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    char *name = gfxoutput_file_name(filename, pcx_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    if (fd == nullptr) {
        lib_free(name);
        return -1;
    }
    uint8_t header[128];
    std::memset(header, 0, sizeof(header));
    header[0] = 0x0a;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    util_u16_to_le_buf(header + 8, screenshot->width - 1);
    util_u16_to_le_buf(header + 10, screenshot->height - 1);
    util_u16_to_le_buf(header + 12, screenshot->dpi_x);
    util_u16_to_le_buf(header + 14, screenshot->dpi_y);
    header[65] = 1;
    util_u16_to_le_buf(header + 66, screenshot->width);
    if (std::fwrite(header, sizeof(header), 1, fd) != 1) {
        std::fclose(fd);
        lib_free(name);
        return -1;
    }
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = name;
    sdata->data = static_cast<uint8_t *>(lib_malloc(screenshot->width + 1));
    sdata->pcx_data = static_cast<uint8_t *>(lib_malloc(static_cast<size_t>(screenshot->width) * 2 + 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int pcxdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(sdata->line),
                             SCREENSHOT_MODE_PALETTE);
    sdata->line++;

    size_t size = 0;
    unsigned int count = 0;
    uint8_t value = 0;
    for (unsigned int i = 0; i < screenshot->width; i++) {
        if (count > 0 && sdata->data[i] == value) {
            count++;
            if (count == 63) {
                size += put_run(sdata->pcx_data + size, value, count);
                count = 0;
            }
            continue;
        }
        if (count > 0) {
            size += put_run(sdata->pcx_data + size, value, count);
        }
        value = sdata->data[i];
        count = 1;
    }
    if (count > 0) {
        size += put_run(sdata->pcx_data + size, value, count);
    }
    if (size > 0 && std::fwrite(sdata->pcx_data, size, 1, sdata->fd) != 1) {
        return -1;
    }
    return 0;
}

int pcxdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata == nullptr) {
        return 0;
    }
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
    int result = std::fwrite(tail, sizeof(tail), 1, sdata->fd) == 1 ? 0 : -1;
    if (std::fclose(sdata->fd) != 0) {
        result = -1;
    }
    lib_free(sdata->data);
    lib_free(sdata->pcx_data);
    lib_free(sdata->ext_filename);
    lib_free(sdata);
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

int pcxdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, pcxdrv_open, pcxdrv_write, pcxdrv_close);
}

void pcxdrv_init(void)
{
    gfxoutput_register(&pcx_drv);
}
