// The GIF screenshot driver, through giflib: a GIF87a picture with one global colour map.
// Without giflib in the build the driver does not exist.
#include "video/gfxoutput/gifdrv.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"

#ifdef HAVE_GIFLIB

#include <gif_lib.h>

namespace {

struct gfxoutputdrv_data_t {
    GifFileType *fd;
    char *ext_filename;
    uint8_t *data;  // palette indexes of one line
    unsigned int line;
};

// The colour map of the open file: one GIF file is open at a time.
ColorMapObject *gif_colormap = nullptr;

gfxoutput_driver_t gif_drv = {
    "GIF", "GIF screenshot", "gif", gifdrv_open, gifdrv_close, gifdrv_write, gifdrv_save,
    nullptr, nullptr,
};

} // namespace

int gifdrv_open(screenshot_t *screenshot, const char *filename)
{
    const palette_t *palette = screenshot->palette;
    const unsigned int entries = palette != nullptr ? palette->num_entries : 0;
    if (entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    if (gif_colormap != nullptr) {
        return -1;  // another GIF file is open
    }
    // giflib takes only maps of 2, 4, ... 256 entries: the rest of the map stays black.
    int map_size = 2;
    while (static_cast<unsigned int>(map_size) < entries) {
        map_size *= 2;
    }
    char *name = gfxoutput_file_name(filename, gif_drv.default_extension);
    int error = 0;
    GifFileType *fd = EGifOpenFileName(name, false, &error);
    if (fd == nullptr) {
        lib_free(name);
        return -1;
    }
    ColorMapObject *map = GifMakeMapObject(map_size, nullptr);
    if (map == nullptr) {
        EGifCloseFile(fd, &error);
        lib_free(name);
        return -1;
    }
    for (int i = 0; i < map_size; i++) {
        GifColorType c = {0, 0, 0};
        if (static_cast<unsigned int>(i) < entries) {
            c.Red = palette->entries[i].red;
            c.Green = palette->entries[i].green;
            c.Blue = palette->entries[i].blue;
        }
        map->Colors[i] = c;
    }
    EGifSetGifVersion(fd, false);  // 87a
    if (EGifPutScreenDesc(fd, static_cast<int>(screenshot->width),
                          static_cast<int>(screenshot->height), 8, 0, map)
            == GIF_ERROR
        || EGifPutImageDesc(fd, 0, 0, static_cast<int>(screenshot->width),
                            static_cast<int>(screenshot->height), false, nullptr)
               == GIF_ERROR) {
        EGifCloseFile(fd, &error);
        GifFreeMapObject(map);
        lib_free(name);
        return -1;
    }
    gif_colormap = map;
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(lib_malloc(sizeof(gfxoutputdrv_data_t)));
    sdata->fd = fd;
    sdata->ext_filename = name;
    sdata->data = static_cast<uint8_t *>(lib_malloc(screenshot->width + 1));
    sdata->line = 0;
    screenshot->gfxoutputdrv_data = sdata;
    return 0;
}

int gifdrv_write(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata->line >= screenshot->height) {
        return -1;
    }
    screenshot->convert_line(screenshot, sdata->data, static_cast<int>(sdata->line),
                             SCREENSHOT_MODE_PALETTE);
    sdata->line++;
    return EGifPutLine(sdata->fd, sdata->data, static_cast<int>(screenshot->width)) == GIF_ERROR
               ? -1
               : 0;
}

int gifdrv_close(screenshot_t *screenshot)
{
    auto *sdata = static_cast<gfxoutputdrv_data_t *>(screenshot->gfxoutputdrv_data);
    if (sdata == nullptr) {
        return 0;
    }
    int error = 0;
    const int result = EGifCloseFile(sdata->fd, &error) == GIF_ERROR ? -1 : 0;
    GifFreeMapObject(gif_colormap);
    gif_colormap = nullptr;
    lib_free(sdata->data);
    lib_free(sdata->ext_filename);
    lib_free(sdata);
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

int gifdrv_save(screenshot_t *screenshot, const char *filename)
{
    return gfxoutput_save_lines(screenshot, filename, gifdrv_open, gifdrv_write, gifdrv_close);
}

void gifdrv_init(void)
{
    gfxoutput_register(&gif_drv);
}

#else  // no giflib

int gifdrv_open(screenshot_t *, const char *) { return -1; }
int gifdrv_write(screenshot_t *) { return -1; }
int gifdrv_close(screenshot_t *) { return 0; }
int gifdrv_save(screenshot_t *, const char *) { return -1; }

void gifdrv_init(void)
{
    log_message(LOG_DEFAULT, "GIF screenshots are not available: built without giflib.");
}

#endif
