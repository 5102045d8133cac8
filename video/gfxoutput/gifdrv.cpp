// The GIF screenshot driver, through giflib: a GIF87a picture with one global colour map.
// Without giflib in the build the driver does not exist.
#include "video/gfxoutput/gifdrv.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "video/gfxoutput/gfxoutput_file.h"
#include "video/palette.h"

#ifdef HAVE_GIFLIB

#include <gif_lib.h>

namespace {

// The line buffer holds one line of palette indexes; the file is giflib's (fd stays NULL).
struct gif_file_t : gfxoutput_file_t {
    GifFileType *gif = nullptr;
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
    if (!gfxoutput_file_palette_fits(screenshot)) {
        return -1;
    }
    const palette_t *palette = screenshot->palette;
    const unsigned int entries = palette != nullptr ? palette->num_entries : 0;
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
    gfxoutput_file_attach<gif_file_t>(screenshot, nullptr, name, screenshot->width)->gif = fd;
    return 0;
}

int gifdrv_write(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<gif_file_t>(screenshot);
    uint8_t *line = gfxoutput_file_next_line(screenshot, file, SCREENSHOT_MODE_PALETTE);
    if (line == nullptr) {
        return -1;
    }
    return EGifPutLine(file->gif, line, static_cast<int>(screenshot->width)) == GIF_ERROR ? -1 : 0;
}

int gifdrv_close(screenshot_t *screenshot)
{
    auto *file = gfxoutput_file_of<gif_file_t>(screenshot);
    if (file == nullptr) {
        return 0;
    }
    int error = 0;
    const int result = EGifCloseFile(file->gif, &error) == GIF_ERROR ? -1 : 0;
    GifFreeMapObject(gif_colormap);
    gif_colormap = nullptr;
    return gfxoutput_file_close(screenshot, file, result);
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
