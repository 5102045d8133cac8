// The IFF screenshot driver: an ILBM picture of eight uncompressed bit planes with a
// 256-entry colour map.
#include "video/gfxoutput/iffdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/util.h"
#include "framework/log.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"

namespace {

constexpr size_t kHeaderSize = 836;

struct gfxoutputdrv_data_t {
    FILE *fd;
    char *ext_filename;
    uint8_t *data;      // row bytes x 8 palette indexes
    uint8_t *iff_data;  // one plane row
    unsigned int line;
    unsigned int iff_rowbytes;
};

gfxoutput_driver_t iff_drv = {
    "IFF", "IFF screenshot", "iff", iffdrv_open, iffdrv_close, iffdrv_write, iffdrv_save,
    nullptr, nullptr,
};

} // namespace

int iffdrv_open(screenshot_t *screenshot, const char *filename)
{
    const palette_t *palette = screenshot->palette;
    if (palette != nullptr && palette->num_entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    const unsigned int rowbytes = ((screenshot->width + 15) / 16) * 2;
    const unsigned int body = rowbytes * screenshot->height * 8;

    char *name = gfxoutput_file_name(filename, iff_drv.default_extension);
    FILE *fd = std::fopen(name, "wb");
    if (fd == nullptr) {
        lib_free(name);
        return -1;
    }
    uint8_t header[kHeaderSize];
    std::memset(header, 0, sizeof(header));
    std::memcpy(header, "FORM", 4);
    util_u32_to_be_buf(header + 4, body + 828);
    std::memcpy(header + 8, "ILBM", 4);
    std::memcpy(header + 12, "BMHD", 4);
    util_u32_to_be_buf(header + 16, 20);
    util_u16_to_be_buf(header + 20, screenshot->width);
    util_u16_to_be_buf(header + 22, screenshot->height);
    header[28] = 8;  // planes; position, masking, compression, transparency, aspect all 0
    util_u16_to_be_buf(header + 36, screenshot->width);
    util_u16_to_be_buf(header + 38, screenshot->height);
    std::memcpy(header + 40, "CMAP", 4);
    util_u32_to_be_buf(header + 44, 768);
    const unsigned int entries = palette != nullptr ? palette->num_entries : 0;
    for (unsigned int i = 0; i < entries; i++) {
        header[48 + i * 3] = palette->entries[i].red;
        header[49 + i * 3] = palette->entries[i].green;
        header[50 + i * 3] = palette->entries[i].blue;
    }
    std::memcpy(header + 816, "CAMG", 4);
    util_u32_to_be_buf(header + 820, 4);
    std::memcpy(header + 828, "BODY", 4);
    util_u32_to_be_buf(header + 832, body);
    if (std::fwrite(header, sizeof(header), 1, fd) != 1) {
        std::fclose(fd);
        lib_free(name);
        return -1;
    }
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = name;
    sdata->iff_rowbytes = rowbytes;
    sdata->data = static_cast<uint8_t *>(lib_calloc(static_cast<size_t>(rowbytes) * 8 + 1, 1));
    sdata->iff_data = static_cast<uint8_t *>(lib_malloc(rowbytes + 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int iffdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(sdata->line),
                             SCREENSHOT_MODE_PALETTE);
    sdata->line++;
    const unsigned int rowbytes = sdata->iff_rowbytes;
    // Pixels past the width stay 0 (the buffer was zeroed and is only written up to it).
    for (int plane = 0; plane < 8; plane++) {
        for (unsigned int j = 0; j < rowbytes; j++) {
            uint8_t byte = 0;
            for (int k = 0; k < 8; k++) {
                const unsigned int x = j * 8 + static_cast<unsigned int>(k);
                const uint8_t pixel = x < screenshot->width ? sdata->data[x] : 0;
                byte = static_cast<uint8_t>(byte | (((pixel >> plane) & 1) << (7 - k)));
            }
            sdata->iff_data[j] = byte;
        }
        if (rowbytes > 0 && std::fwrite(sdata->iff_data, rowbytes, 1, sdata->fd) != 1) {
            return -1;
        }
    }
    return 0;
}

int iffdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata == nullptr) {
        return 0;
    }
    const int result = std::fclose(sdata->fd) == 0 ? 0 : -1;
    lib_free(sdata->data);
    lib_free(sdata->iff_data);
    lib_free(sdata->ext_filename);
    lib_free(sdata);
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

int iffdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, iffdrv_open, iffdrv_write, iffdrv_close);
}

void iffdrv_init(void)
{
    gfxoutput_register(&iff_drv);
}
