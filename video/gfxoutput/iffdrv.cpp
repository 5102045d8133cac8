// The IFF screenshot driver: an ILBM picture of eight uncompressed bit planes with a
// 256-entry colour map.
#include "video/gfxoutput/iffdrv.h"

#include <cstdio>
#include <cstring>

#include "framework/util.h"
#include "video/gfxoutput/gfxoutput_file.h"
#include "video/palette.h"

namespace {

// FORM with its size and ILBM take bytes 0 to 11, BMHD 12 to 39, CMAP 40 to 815, CAMG 816 to 827
// and the start of BODY 828 to 835. The numeric offsets in iffdrv_open follow this layout, so
// moving one chunk moves all the later ones.
constexpr size_t kHeaderSize = 836;

// The line buffer holds row bytes x 8 palette indexes; those past the width stay 0.
struct iff_file_t : gfxoutput_file_t {
    // Reused for each of the eight planes of a line; the contents are overwritten before each
    // write.
    std::vector<uint8_t> iff_data;  // one plane row
    unsigned int iff_rowbytes = 0;
};

// The last two slots are empty, so screenshot_save goes through iffdrv_save even when SavePalemu
// is on, and a save with this driver starts no recording.
gfxoutput_driver_t iff_drv = {
    "IFF", "IFF screenshot", "iff", iffdrv_open, iffdrv_close, iffdrv_write, iffdrv_save,
    nullptr, nullptr,
};

} // namespace

int iffdrv_open(screenshot_t *screenshot, const char *filename)
{
    // Has to come before the colour map is filled: that loop has no limit of its own, and an entry
    // 256 would start at 48 + 768 = 816, on top of CAMG.
    if (!gfxoutput_file_palette_fits(screenshot)) {
        return -1;
    }
    const palette_t *palette = screenshot->palette;
    // A plane row is padded to whole 16-bit words: width 320 gives 40 bytes, width 321 gives 42.
    const unsigned int rowbytes = ((screenshot->width + 15) / 16) * 2;
    const unsigned int body = rowbytes * screenshot->height * 8;

    uint8_t header[kHeaderSize];
    std::memset(header, 0, sizeof(header));
    std::memcpy(header, "FORM", 4);
    // The FORM size leaves out its own eight bytes of name and size: 836 + body - 8.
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
    // Without a palette the map keeps its full 768 bytes, all black.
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
    // The picture sizes are already final in the header, so closing has nothing to patch.
    auto *file = gfxoutput_file_open<iff_file_t>(screenshot, filename, iff_drv.default_extension,
                                                 header, sizeof(header),
                                                 static_cast<size_t>(rowbytes) * 8);
    if (file == nullptr) {
        return -1;
    }
    file->iff_rowbytes = rowbytes;
    file->iff_data.assign(rowbytes + 1, 0);
    return 0;
}

int iffdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<iff_file_t>(screenshot);
    const uint8_t *line = gfxoutput_file_next_line(screenshot, file, SCREENSHOT_MODE_PALETTE);
    if (line == nullptr) {
        return -1;
    }
    const unsigned int rowbytes = file->iff_rowbytes;
    uint8_t *row = file->iff_data.data();
    // Each line is stored as eight consecutive plane rows, lowest bit first.
    for (int plane = 0; plane < 8; plane++) {
        for (unsigned int j = 0; j < rowbytes; j++) {
            uint8_t byte = 0;
            for (int k = 0; k < 8; k++) {
                const unsigned int x = j * 8 + static_cast<unsigned int>(k);
                // The padding pixels past the width are written as index 0.
                const uint8_t pixel = x < screenshot->width ? line[x] : 0;
                // The leftmost pixel goes to the highest bit. Index 5 at x = 0 sets 0x80 in the
                // first byte of planes 0 and 2.
                byte = static_cast<uint8_t>(byte | (((pixel >> plane) & 1) << (7 - k)));
            }
            row[j] = byte;
        }
        if (rowbytes > 0 && std::fwrite(row, rowbytes, 1, file->fd) != 1) {
            return -1;
        }
    }
    return 0;
}

int iffdrv_close(screenshot_t *screenshot)
{
    return gfxoutput_file_close(screenshot, gfxoutput_file_of<iff_file_t>(screenshot), 0);
}

int iffdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, iffdrv_open, iffdrv_write, iffdrv_close);
}

void iffdrv_init(void)
{
    gfxoutput_register(&iff_drv);
}
