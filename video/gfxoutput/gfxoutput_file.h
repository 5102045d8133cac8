// What the picture-file drivers share: the file a line driver keeps between open and close
// (created with the driver's extension, its header written at once), the loop that saves
// a whole picture line by line, and the canvas as rendered for the frame-buffer savers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "video/gfxoutput/gfxoutput.h"

// The driver's file name: the given name with ".<extension>" unless it ends in it already.
char *gfxoutput_file_name(const char *filename, const char *extension);

// Creates the driver's file (binary) and writes the header bytes (none when header_size is
// 0); NULL, with nothing left open, when either fails. name_return, when not NULL, gets the
// name used (the caller frees it) on success.
FILE *gfxoutput_file_create(const char *filename, const char *extension, const void *header,
                            size_t header_size, char **name_return);

// For the drivers that write a colour map: false, with "Max 256 colors supported." on the
// default log, when the screenshot's palette has more than 256 entries.
bool gfxoutput_file_palette_fits(const screenshot_t *screenshot);

// What a line driver keeps in the screenshot's driver data between open and close. A driver
// with more to keep derives its record from it; one that writes through a library keeps no
// FILE here (fd NULL).
struct gfxoutput_file_t {
    FILE *fd = nullptr;
    char *ext_filename = nullptr;  // the name actually used (owned)
    unsigned int line = 0;         // the next line to write
    std::vector<uint8_t> data;     // one converted line
};

// The next line converted in the given mode into the record's line buffer, and the counter
// advanced; NULL once every line of the picture was written.
uint8_t *gfxoutput_file_next_line(screenshot_t *screenshot, gfxoutput_file_t *file, int mode);

// Closes the file (when there is one) and frees the name; -1 when result is -1 or the file
// does not close, else 0.
int gfxoutput_file_finish(gfxoutput_file_t *file, int result);

// A new record of type T for an open file and its name (both owned by it from now on), with
// a line buffer of line_size bytes, handed to the screenshot as its driver data.
template <typename T>
T *gfxoutput_file_attach(screenshot_t *screenshot, FILE *fd, char *name, size_t line_size)
{
    T *file = new T();
    file->fd = fd;
    file->ext_filename = name;
    file->data.assign(line_size + 1, 0);
    screenshot->gfxoutputdrv_data = file;
    return file;
}

// The usual open: the file created with its header, then the record attached; NULL when the
// file cannot be created or written.
template <typename T>
T *gfxoutput_file_open(screenshot_t *screenshot, const char *filename, const char *extension,
                       const void *header, size_t header_size, size_t line_size)
{
    char *name = nullptr;
    FILE *fd = gfxoutput_file_create(filename, extension, header, header_size, &name);
    if (fd == nullptr) {
        return nullptr;
    }
    return gfxoutput_file_attach<T>(screenshot, fd, name, line_size);
}

// The screenshot's open record of type T, or NULL.
template <typename T>
T *gfxoutput_file_of(screenshot_t *screenshot)
{
    return static_cast<T *>(screenshot->gfxoutputdrv_data);
}

// The usual close: the file closed, the record freed and taken from the screenshot; the
// result as by gfxoutput_file_finish, or 0 when nothing was open (file NULL).
template <typename T>
int gfxoutput_file_close(screenshot_t *screenshot, T *file, int result)
{
    if (file == nullptr) {
        return 0;
    }
    result = gfxoutput_file_finish(file, result);
    delete file;
    screenshot->gfxoutputdrv_data = nullptr;
    return result;
}

// A whole picture through a line driver: open, one write per line, close. -1 when the open
// fails, or when any line or the close fails (the file is closed all the same).
int gfxoutput_save_lines(screenshot_t *screenshot, const char *filename,
                         int (*open)(screenshot_t *screenshot, const char *filename),
                         int (*write)(screenshot_t *screenshot),
                         int (*close)(screenshot_t *screenshot));

// The whole canvas as rendered at its own depth (PAL emulation and size included), from the
// geometry's first shown pixel, converted to red, green and blue: 3 bytes a pixel, or with
// rgba 4 (the fourth the surface's spare byte), rows of canvas width pixels from the top.
// 0, or -1 (nothing given) for a depth other than 8, 16, 24 and 32.
int gfxoutput_canvas_pixels(video_canvas_t *canvas, bool rgba, std::vector<uint8_t> *pixels);
