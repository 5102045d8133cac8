// What the picture-file drivers share: creating the file, the record kept between open and
// close, the whole-picture loop and the rendered canvas.
#include "video/gfxoutput/gfxoutput_file.h"

#include <utility>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "video/palette.h"
#include "video/video_canvas.h"

// The returned name is a new allocation that the caller releases with lib_free.
char *gfxoutput_file_name(const char *filename, const char *extension)
{
    return util_add_extension_copy(filename, extension);
}

FILE *gfxoutput_file_create(const char *filename, const char *extension, const void *header,
                            size_t header_size, char **name_return)
{
    char *name = gfxoutput_file_name(filename, extension);
    FILE *fd = std::fopen(name, "wb");
    // The header is written as a single item, so a partial write counts as failure. The size test
    // comes first because fwrite returns 0 for an empty item, which would look like an error.
    if (fd != nullptr && header_size > 0 && std::fwrite(header, header_size, 1, fd) != 1) {
        std::fclose(fd);
        fd = nullptr;
    }
    // The name passes to the caller only on success and when asked for. Otherwise it is freed
    // here, and name_return is left untouched.
    if (fd != nullptr && name_return != nullptr) {
        *name_return = name;
    } else {
        lib_free(name);
    }
    return fd;
}

bool gfxoutput_file_palette_fits(const screenshot_t *screenshot)
{
    // A missing palette passes, and so does one with exactly 256 entries, the most that a one-byte
    // index can address.
    if (screenshot->palette != nullptr && screenshot->palette->num_entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return false;
    }
    return true;
}

uint8_t *gfxoutput_file_next_line(screenshot_t *screenshot, gfxoutput_file_t *file, int mode)
{
    if (file->line >= screenshot->height) {
        return nullptr;
    }
    // The same buffer is refilled on each call, so a driver must write out or copy the line before
    // asking for the next. The buffer must have been sized at open for the given mode.
    screenshot->convert_line(screenshot, file->data.data(), static_cast<int>(file->line), mode);
    file->line++;
    return file->data.data();
}

int gfxoutput_file_finish(gfxoutput_file_t *file, int result)
{
    // Closing flushes what stdio still buffers, so a write error may show up only here. It turns
    // an otherwise good result into -1.
    if (file->fd != nullptr && std::fclose(file->fd) != 0) {
        result = -1;
    }
    file->fd = nullptr;
    lib_free(file->ext_filename);
    file->ext_filename = nullptr;
    return result < 0 ? -1 : 0;
}

int gfxoutput_save_lines(screenshot_t *screenshot, const char *filename,
                         int (*open)(screenshot_t *screenshot, const char *filename),
                         int (*write)(screenshot_t *screenshot),
                         int (*close)(screenshot_t *screenshot))
{
    if (open(screenshot, filename) < 0) {
        return -1;
    }
    // A line that could not be written fails the save, so a full disk is not a success.
    int result = 0;
    // The loop continues after a failed line, and the close below still runs, so the driver can
    // release what its open attached to the screenshot.
    for (unsigned int i = 0; i < screenshot->height; i++) {
        if (write(screenshot) < 0) {
            result = -1;
        }
    }
    if (close(screenshot) < 0) {
        result = -1;
    }
    return result;
}

int gfxoutput_canvas_pixels(video_canvas_t *canvas, bool rgba, std::vector<uint8_t> *pixels)
{
    const int depth = canvas->depth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        return -1;
    }
    const unsigned int w = canvas->width;
    const unsigned int h = canvas->height;
    // Exactly w pixels per row without padding, as the converters require: 320 pixels at depth 16
    // make 640 bytes.
    const size_t pitch = static_cast<size_t>(w) * depth / 8;
    // The extra byte keeps the buffer from being empty when the width or height is 0.
    std::vector<uint8_t> frame(pitch * h + 1, 0);
    video_canvas_render(canvas, frame.data(), static_cast<int>(w), static_cast<int>(h),
                        static_cast<int>(canvas->geometry->extra_offscreen_border_left),
                        static_cast<int>(canvas->geometry->first_displayed_line), 0, 0,
                        static_cast<int>(pitch), depth);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * (rgba ? 4 : 3), 0);
    const int result = rgba ? gfxoutput_convert_to_rgba(frame.data(), out.data(), w, h, depth,
                                                        canvas->pixel_format, canvas->palette)
                            : gfxoutput_convert_to_rgb(frame.data(), out.data(), w, h, depth,
                                                       canvas->pixel_format, canvas->palette);
    // The caller's vector is replaced only after a successful conversion, so on failure it keeps
    // its old contents.
    if (result < 0) {
        return -1;
    }
    *pixels = std::move(out);
    return 0;
}
