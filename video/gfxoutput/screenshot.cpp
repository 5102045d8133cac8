// The screenshot front end: one save with a named driver, the one running recording, the
// PAL-emulated frame-buffer save, and the line converter the drivers pull pixels through.
#include "video/gfxoutput/screenshot.h"

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "system/ui_contract.h"
#include "video/palette.h"

// The machine installs its operation at start-up; a test without the machine installs its own.
static const screenshot_machine_hooks_t *machine_hooks = nullptr;

// The structure must outlive its use, since fill_screenshot reads through the pointer for each
// plain save and each recorded frame.
void screenshot_set_machine_hooks(const screenshot_machine_hooks_t *hooks)
{
    machine_hooks = hooks;
}

namespace {

// Stands in until screenshot_init opens the module's own log.
log_t screenshot_log = LOG_ERR;
int save_palemu = 0;

// Doubles as the recording flag: non-null means a movie is running. screenshot_save sets it, and
// screenshot_stop_recording clears it.
gfxoutput_driver_t *recording_driver = nullptr;
// Borrowed; it is read again for each recorded frame, so it must stay valid while the recording
// runs.
video_canvas_t *recording_canvas = nullptr;

// The last recording started, for a restart after the sound device is reopened.
char *reopen_driver_name = nullptr;
// Both names are owned copies, freed when a new recording replaces them or at shutdown. They
// outlive the recording itself, since the restart comes after it has stopped.
char *reopen_file_name = nullptr;
video_canvas_t *reopen_canvas = nullptr;
// Set by screenshot_prepare_reopen and used up by screenshot_try_reopen.
int reopen_pending = 0;

// Any non-zero value is stored as 1, and no value is refused.
int set_save_palemu(int value, void *)
{
    save_palemu = value != 0 ? 1 : 0;
    return 0;
}

const resource_int_t resources_int[] = {
    {"SavePalemu", 0, RESOURCE_EVENT_SHARED, 0, &save_palemu, set_save_palemu, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-palemuscreenshot", SET_RESOURCE, 0, nullptr, nullptr, "SavePalemu",
     reinterpret_cast<resource_value_t>(1), 0, IDCLS_ENABLE_THE_PAL_EMULATION_SCREENSHOT_SAVING},
    {"+palemuscreenshot", SET_RESOURCE, 0, nullptr, nullptr, "SavePalemu",
     reinterpret_cast<resource_value_t>(0), 0, IDCLS_DISABLE_THE_PAL_EMULATION_SCREENSHOT_SAVING},
    CMDLINE_LIST_END,
};

// Converts one picture line into the caller's buffer, which needs 1, 3 or 4 bytes per pixel
// depending on the mode. There is no result: after a bad line or mode the buffer is left as it was
// and only the log tells.
void screenshot_line_data(screenshot_t *screenshot, uint8_t *data, int line, int mode)
{
    // Rows first..last displayed line are all there is: a line at or past the height
    // would read outside the picture.
    if (line < 0 || static_cast<unsigned int>(line) >= screenshot->height) {
        log_error(screenshot_log, "Invalild line `%i' request.", line);
        return;
    }
    if (mode != SCREENSHOT_MODE_PALETTE && mode != SCREENSHOT_MODE_RGB32
        && mode != SCREENSHOT_MODE_RGB24) {
        log_error(screenshot_log, "Invalid mode %i.", mode);
        return;
    }
    const uint8_t *src = screenshot->draw_buffer
                         + static_cast<size_t>(static_cast<unsigned int>(line) + screenshot->y_offset)
                               * screenshot->size_height * screenshot->draw_buffer_line_size;
    const palette_t *palette = screenshot->palette;
    for (unsigned int i = 0; i < screenshot->width; i++) {
        const uint8_t index
            = screenshot->color_map[src[i * screenshot->size_width + screenshot->x_offset]];
        if (mode == SCREENSHOT_MODE_PALETTE) {
            data[i] = index;
            continue;
        }
        uint8_t r = 0, g = 0, b = 0;
        // Without a palette, or with an index past its end, the pixel comes out black.
        if (palette != nullptr && index < palette->num_entries) {
            r = palette->entries[index].red;
            g = palette->entries[index].green;
            b = palette->entries[index].blue;
        }
        if (mode == SCREENSHOT_MODE_RGB32) {
            data[i * 4] = r;
            data[i * 4 + 1] = g;
            data[i * 4 + 2] = b;
            // The PNG driver inverts this byte on output, so 0 ends up as opaque there.
            data[i * 4 + 3] = 0;
        } else {
            data[i * 3] = r;
            data[i * 3 + 1] = g;
            data[i * 3 + 2] = b;
        }
    }
}

// Clears the whole record first, so fields the machine's operation does not set are 0 or null.
int fill_screenshot(screenshot_t *screenshot, video_canvas_t *canvas)
{
    std::memset(screenshot, 0, sizeof(*screenshot));
    if (machine_hooks == nullptr || machine_hooks->machine_screenshot == nullptr
        || machine_hooks->machine_screenshot(screenshot, canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }
    return 0;
}

// Completes the record and hands it to the driver's save slot (with a driver) or to the
// recording driver's record slot (without one).
int screenshot_save_core(screenshot_t *screenshot, gfxoutput_driver_t *drv, const char *filename)
{
    // Rounds the width down to a multiple of 4: 323 becomes 320, and the last three columns are
    // dropped.
    screenshot->width = screenshot->max_width & ~3u;
    screenshot->y_offset = screenshot->first_displayed_line;
    // Both lines are inclusive: 16 to 215 gives 200 rows. A last line before the first gives an
    // empty picture.
    screenshot->height = screenshot->last_displayed_line >= screenshot->first_displayed_line
                             ? screenshot->last_displayed_line - screenshot->first_displayed_line + 1
                             : 0;
    // All 256 byte values have a place, so any byte of the draw buffer can be looked up. Palette
    // indexes map to themselves and values past the palette map to 0.
    screenshot->color_map = static_cast<uint8_t *>(lib_calloc(1, 256));
    const unsigned int entries = screenshot->palette != nullptr ? screenshot->palette->num_entries : 0;
    for (unsigned int i = 0; i < entries && i < 256; i++) {
        screenshot->color_map[i] = static_cast<uint8_t>(i);
    }
    screenshot->convert_line = screenshot_line_data;

    int result = 0;
    if (drv != nullptr) {
        if (drv->save == nullptr || drv->save(screenshot, filename) < 0) {
            log_error(screenshot_log, "Saving failed...");
            result = -1;
        }
    } else {
        gfxoutput_driver_t *rec = recording_driver;
        if (rec == nullptr || rec->record == nullptr || rec->record(screenshot) < 0) {
            log_error(screenshot_log, "Recording failed...");
            result = -1;
        }
    }
    // The map lives for this one call, whether it succeeds or fails, so a driver must not keep the
    // pointer for later frames.
    lib_free(screenshot->color_map);
    screenshot->color_map = nullptr;
    return result;
}

} // namespace

int screenshot_init(void)
{
    screenshot_log = log_open("Screenshot");
    recording_driver = nullptr;
    recording_canvas = nullptr;
    return 0;
}

int screenshot_resources_init(void)
{
    return resources_register_int(resources_int);
}

int screenshot_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void screenshot_shutdown(void)
{
    lib_free(reopen_driver_name);
    lib_free(reopen_file_name);
    reopen_driver_name = nullptr;
    reopen_file_name = nullptr;
    reopen_canvas = nullptr;
    reopen_pending = 0;
}

// With SavePalemu on, the frame-buffer path returns before the recording check and needs no
// geometry from the machine. Otherwise the picture is described first, and a driver with a record
// slot is noted as the running recording before its save routine starts the movie.
int screenshot_save(const char *drvname, const char *filename, video_canvas_t *canvas)
{
    gfxoutput_driver_t *drv = gfxoutput_get_driver(drvname);
    if (drv == nullptr) {
        return -1;
    }

    // A driver without a frame-buffer slot saves the plain picture instead.
    if (save_palemu && drv->savefb != nullptr) {
        if (drv->savefb(filename, canvas) < 0) {
            log_error(screenshot_log, "Saving failed...");
            return -1;
        }
        return 0;
    }

    // Only drivers with a record slot get into recording_driver, so a still picture can be saved
    // while a movie runs.
    if (drv == recording_driver) {
        ui_error_string(translate_text(IDGS_SORRY_MULTIPLE_RECORDING_IS_NOT_SUPPORTED));
        return -1;
    }

    screenshot_t screenshot;
    if (fill_screenshot(&screenshot, canvas) < 0) {
        return -1;
    }

    if (drv->record != nullptr) {
        recording_driver = drv;
        recording_canvas = canvas;
        // Both copies are made before the old names are freed, in case the arguments point at
        // those old names.
        char *name = lib_strdup(drvname);
        char *file = lib_strdup(filename);
        lib_free(reopen_driver_name);
        lib_free(reopen_file_name);
        reopen_driver_name = name;
        reopen_file_name = file;
        reopen_canvas = canvas;
    }

    const int result = screenshot_save_core(&screenshot, drv, filename);
    // The comparison keeps a failed still picture from ending a movie that another driver is
    // recording.
    if (result < 0 && recording_driver == drv) {
        screenshot_stop_recording();  // a recording that could not start is not running
    }
    return result;
}

int screenshot_record(void)
{
    // Not recording counts as success, so the caller can call this each frame without asking
    // first.
    if (recording_driver == nullptr) {
        return 0;
    }
    if (recording_canvas == nullptr) {
        log_error(screenshot_log, "Canvas is unknown.");
        return -1;
    }
    screenshot_t screenshot;
    // The geometry is fetched anew for each frame. A failure is reported, but the recording stays
    // on.
    if (fill_screenshot(&screenshot, recording_canvas) < 0) {
        return -1;
    }
    // The null driver selects the record slot of recording_driver, which already knows its file.
    return screenshot_save_core(&screenshot, nullptr, nullptr);
}

int screenshot_stop_recording(void)
{
    // Forget the driver first: closing the movie closes its sound device, whose close
    // comes back here.
    gfxoutput_driver_t *drv = recording_driver;
    recording_driver = nullptr;
    recording_canvas = nullptr;
    if (drv != nullptr && drv->close != nullptr) {
        // There is no picture record at this point, so the close routine of a recording driver
        // must accept null. The nested call finds no driver and does nothing, and the result of
        // the close is not passed on.
        drv->close(nullptr);
    }
    return 0;
}

int screenshot_is_recording(void)
{
    return recording_driver != nullptr ? 1 : 0;
}

// Must be called before the sound device is closed: that close can end the recording, and
// afterwards nothing would show that one had been running.
void screenshot_prepare_reopen(void)
{
    reopen_pending = screenshot_is_recording();
}

void screenshot_try_reopen(void)
{
    if (reopen_pending && reopen_driver_name != nullptr && reopen_file_name != nullptr) {
        // The save replaces the remembered names, so it works on copies.
        const std::string name = reopen_driver_name;
        const std::string file = reopen_file_name;
        // A recording still running has to stop first, or screenshot_save would refuse the same
        // driver as a second recording.
        if (screenshot_is_recording()) {
            screenshot_stop_recording();
        }
        // Starts afresh with the same driver, file name and canvas. A failure is not passed on to
        // the caller.
        screenshot_save(name.c_str(), file.c_str(), reopen_canvas);
    }
    // Cleared in every case, so one prepare leads to at most one restart.
    reopen_pending = 0;
}
