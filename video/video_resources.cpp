// The per-chip video settings and options.
#include "video/video_resources.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "video/video_canvas.h"
#include "video/video_canvas_host.h"
#include "video/video_color.h"

// The canvas is looked up through the chip's variable on each call, so a setter works on the
// canvas that variable holds now. The result is null when no variable is set or the variable holds
// null.
static video_canvas_t *chip_canvas(video_resource_chip_t *chip)
{
    return chip->canvas != nullptr ? *chip->canvas : nullptr;
}

// Resets the render mode, the double-scan flag and the 256 colour table entries only. Every other
// field keeps its value, so a caller that needs the size factors or the palette settings cleared
// has to do that itself.
void video_render_config_init(video_render_config_t *config)
{
    config->rendermode = VIDEO_RENDER_NULL;
    config->doublescan = 0;
    for (int i = 0; i < 256; i++) {
        config->color_tables.physical_colors[i] = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Setters

static int set_double_scan(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    // The value is stored before the canvas check, so a setting made while there is no canvas is
    // still kept in the chip's record.
    chip->double_scan_enabled = val;
    if (canvas == nullptr) {
        return 0;
    }
    canvas->videoconfig->doublescan = val;
    // A canvas that isn't initialized yet gets the new flag in its configuration but is not
    // redrawn.
    if (canvas->initialized) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

static int set_hw_scale(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    chip->hw_scale_enabled = val;
    if (canvas == nullptr) {
        return 0;
    }
    canvas->videoconfig->hwscale = val;
    // This setting resizes the viewport and then rebuilds the palette, where double scan and
    // Scale2x only redraw.
    if (canvas->initialized) {
        video_viewport_resize(canvas);
        video_color_update_palette(canvas);
    }
    return 0;
}

static int set_scale2x(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    chip->scale2x_enabled = val;
    if (canvas == nullptr) {
        return 0;
    }
    canvas->videoconfig->scale2x = val;
    if (canvas->initialized) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

// Turns a mode's size factor into a 0 or 1 doubling flag for one axis. With size 2 and limit 400,
// a visible extent of 384 gives 1 and one of 500 gives 0; size 1 gives 0 whatever the limit.
static int double_size_flag(int size, unsigned int limit, unsigned int visible)
{
    if (size <= 1) {
        return 0;
    }
    // A limit of 0 means there is no limit, so the visible extent isn't looked at.
    if (limit == 0) {
        return 1;
    }
    // With a limit set, an extent of 0 counts as not fitting, so doubling stays off until the draw
    // buffer has a visible size. An extent equal to the limit still fits.
    return (visible == 0 || visible > limit) ? 0 : 1;
}

static int set_double_size(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    const video_chip_cap_t *cap = chip->video_chip_cap;
    // Without a canvas there is no draw buffer to measure against the limits, so just the wish is
    // stored; the factors are worked out when the setter runs with a canvas.
    if (canvas == nullptr) {
        chip->double_size_enabled = val;
        return 0;
    }
    video_render_config_t *config = canvas->videoconfig;
    const video_render_mode_t *mode = val ? &cap->double_mode : &cap->single_mode;
    // The old factors are kept because they can change while the setting does not: setting 1 again
    // after the visible area has grown past the limit turns doubling off and still needs a resize.
    const int old_x = config->doublesizex;
    const int old_y = config->doublesizey;

    // The mode's renderer is taken first and may be replaced below, once the limits have decided
    // which axes are really doubled.
    config->rendermode = mode->rmode;
    config->doublesizex = double_size_flag(mode->sizex, cap->dsize_limit_width,
                                           canvas->draw_buffer->visible_width);
    config->doublesizey = double_size_flag(mode->sizey, cap->dsize_limit_height,
                                           canvas->draw_buffer->visible_height);
    // The 2x2 renderer doubles the width, so it can't be used when the width limit refused that.
    // It drops to 1x2 if the height is still doubled, and to 1x1 if neither axis is.
    if (config->rendermode == VIDEO_RENDER_RGB_2X2 && config->doublesizex == 0) {
        config->rendermode = VIDEO_RENDER_RGB_1X2;
        if (config->doublesizey == 0) {
            config->rendermode = VIDEO_RENDER_RGB_1X1;
        }
    }
    // The viewport is resized only when the setting or a factor really changed, the canvas is
    // initialized and its update count is above zero. Otherwise the new factors just wait in the
    // configuration.
    if ((val != chip->double_size_enabled || old_x != config->doublesizex
         || old_y != config->doublesizey)
        && canvas->initialized && canvas->viewport->update_canvas > 0) {
        video_viewport_resize(canvas);
    }
    // Stored last, because the comparison above needs the previous setting.
    chip->double_size_enabled = val;
    return 0;
}

static int set_fullscreen(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    chip->fullscreen_enabled = val;
    // Before the canvas is initialized only the wish is recorded, and no platform hook is called.
    if (canvas == nullptr || !canvas->initialized) {
        return 0;
    }
    // On entry the mode is switched first and the stored status bar setting applied after it. The
    // result is that of the enable hook; the status bar hook's own result is dropped.
    if (val) {
        const int r = fs->enable != nullptr ? fs->enable(canvas, val) : 0;
        if (fs->statusbar != nullptr) {
            fs->statusbar(canvas, chip->fullscreen_statusbar_enabled);
        }
        return r;
    }
    // On the way out the order is reversed: the status bar is turned on before fullscreen ends,
    // whatever the stored fullscreen setting says. That stored setting is left alone and is used
    // again at the next entry.
    if (fs->statusbar != nullptr) {
        fs->statusbar(canvas, 1);
    }
    return fs->enable != nullptr ? fs->enable(canvas, 0) : 0;
}

static int set_fullscreen_statusbar(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    chip->fullscreen_statusbar_enabled = val;
    // The hook is called at once, whether or not fullscreen is active; set_fullscreen passes the
    // stored value again when it enters fullscreen. A platform without the hook counts as success.
    return fs->statusbar != nullptr ? fs->statusbar(chip_canvas(chip), val) : 0;
}

static int set_fullscreen_double_size(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    chip->fullscreen_double_size_enabled = val;
    return fs->double_size != nullptr ? fs->double_size(chip_canvas(chip), val) : 0;
}

static int set_fullscreen_double_scan(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    chip->fullscreen_double_scan_enabled = val;
    return fs->double_scan != nullptr ? fs->double_scan(chip_canvas(chip), val) : 0;
}

static int set_fullscreen_device(const char *val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    // The device is fixed while fullscreen is on. The request is logged and dropped with a result
    // of 0, so the old name stays in force and the caller gets no error.
    if (chip->fullscreen_enabled) {
        log_message(LOG_DEFAULT, "Fullscreen (%s) already active - disable first.",
                    chip->fullscreen_device);
        return 0;
    }
    // A nonzero result ends the call here, before the platform hook is told about a device.
    if (util_string_set(&chip->fullscreen_device, val) != 0) {
        return 0;
    }
    return fs->device != nullptr ? fs->device(chip_canvas(chip), val) : 0;
}

static int set_fullscreen_mode(int val, void *param)
{
    // Unlike the other setters, this one gets a mode record as its parameter, since it needs the
    // device index as well as the chip. The index selects both the stored mode and the hook, and
    // must stay within 0 to 3.
    auto *record = static_cast<video_resource_chip_mode_t *>(param);
    video_resource_chip_t *chip = record->resource_chip;
    const video_chip_fullscreen_t *fs = &chip->video_chip_cap->fullscreen;
    chip->fullscreen_mode[record->device] = val;
    auto mode = fs->mode[record->device];
    return mode != nullptr ? mode(chip_canvas(chip), val) : 0;
}

static int set_palette_file_name(const char *val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    util_string_set(&chip->external_palette_name, val);
    if (canvas == nullptr) {
        return 0;
    }
    // The configuration borrows the chip's string. It has to be pointed at the string again after
    // each change, and before the palette update reads it, or it could keep the address of the
    // replaced name.
    canvas->videoconfig->external_palette_name = chip->external_palette_name;
    // The result of the palette update is the setter's result, so a palette that can't be made or
    // installed is reported as -1 although the new name is already stored.
    return video_color_update_palette(canvas);
}

static int set_ext_palette(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    chip->external_palette_enabled = val;
    if (canvas == nullptr) {
        return 0;
    }
    // The flag must reach the configuration before the update, which then builds the palette from
    // the newly chosen source.
    canvas->videoconfig->external_palette = val;
    return video_color_update_palette(canvas);
}

static int set_double_buffer(int val, void *param)
{
    auto *chip = static_cast<video_resource_chip_t *>(param);
    video_canvas_t *canvas = chip_canvas(chip);
    chip->double_buffer = val;
    // Only the configuration is changed; nothing is redrawn or resized here.
    if (canvas != nullptr) {
        canvas->videoconfig->double_buffer = val;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Registration

static int register_int(const char *chipname, const char *suffix, int factory, int *value,
                        resource_set_func_int_t setter, void *param)
{
    // The resource name is the chip's name followed by the suffix: "ABC" and "DoubleSize" give
    // "ABCDoubleSize". This keeps the settings of several chips apart.
    char *name = string_format("%s%s", chipname, suffix);
    const resource_int_t table[] = {
        {name, factory, RESOURCE_EVENT_NONE, 0, value, setter, param},
        RESOURCE_INT_LIST_END,
    };
    const int rc = resources_register_int(table);
    // The name is freed whether or not registration worked, so the registry must not depend on
    // this pointer afterwards.
    lib_free(name);
    return rc;
}

static int register_string(const char *chipname, const char *suffix, const char *factory,
                           char **value, resource_set_func_string_t setter, void *param)
{
    char *name = string_format("%s%s", chipname, suffix);
    const resource_string_t table[] = {
        {name, factory, RESOURCE_EVENT_NONE, nullptr, value, setter, param},
        RESOURCE_STRING_LIST_END,
    };
    const int rc = resources_register_string(table);
    lib_free(name);
    return rc;
}

int video_resources_chip_init(const char *chipname, video_canvas_t **canvas,
                              video_chip_cap_t *video_chip_cap)
{
    // The record starts zeroed, so settings that the chip's capabilities leave unregistered stay 0
    // and both owned strings start as null. The setters get this record as their parameter, so it
    // must outlive any use of the resources.
    auto *chip =
        static_cast<video_resource_chip_t *>(lib_calloc(1, sizeof(video_resource_chip_t)));
    chip->canvas = canvas;
    chip->video_chip_cap = video_chip_cap;
    (*canvas)->video_resource_chip = chip;

    // The canvas variable must already hold a canvas with a configuration. The record is attached
    // to it before anything is registered, so after a failure video_resources_chip_shutdown can
    // still find and free it.
    video_render_config_t *config = (*canvas)->videoconfig;
    // This has to come before the render mode is set below, because it resets that mode.
    video_render_config_init(config);
    config->cap = video_chip_cap;
    config->rendermode = video_chip_cap->single_mode.rmode;
    // The single mode's factors are taken without the size limits, which are applied only by
    // set_double_size.
    if (video_chip_cap->single_mode.sizex > 1) {
        config->doublesizex = 1;
    }
    if (video_chip_cap->single_mode.sizey > 1) {
        config->doublesizey = 1;
    }

    // Each optional setting is registered only if the chip allows it, and the first failure ends
    // the whole call with -1. Resources registered before it are not withdrawn here.
    if (video_chip_cap->dscan_allowed
        && register_int(chipname, "DoubleScan", 1, &chip->double_scan_enabled, set_double_scan,
                        chip)
               < 0) {
        return -1;
    }
    if (video_chip_cap->hwscale_allowed
        && register_int(chipname, "HwScale", 0, &chip->hw_scale_enabled, set_hw_scale, chip)
               < 0) {
        return -1;
    }
    if (video_chip_cap->scale2x_allowed
        && register_int(chipname, "Scale2x", 0, &chip->scale2x_enabled, set_scale2x, chip)
               < 0) {
        return -1;
    }
    if (video_chip_cap->dsize_allowed
        && register_int(chipname, "DoubleSize", video_chip_cap->dsize_default,
                        &chip->double_size_enabled, set_double_size, chip)
               < 0) {
        return -1;
    }

    const video_chip_fullscreen_t *fs = &video_chip_cap->fullscreen;
    // A platform that lists no devices gets no fullscreen resources at all. Otherwise the first
    // listed device is the default.
    if (fs->device_num > 0) {
        if (register_string(chipname, "FullscreenDevice", fs->device_name[0],
                            &chip->fullscreen_device, set_fullscreen_device, chip)
                < 0
            || register_int(chipname, "Fullscreen", 0, &chip->fullscreen_enabled,
                            set_fullscreen, chip)
                   < 0
            || register_int(chipname, "FullscreenStatusbar", 0,
                            &chip->fullscreen_statusbar_enabled, set_fullscreen_statusbar, chip)
                   < 0
            || register_int(chipname, "FullscreenDoubleSize", 0,
                            &chip->fullscreen_double_size_enabled, set_fullscreen_double_size,
                            chip)
                   < 0
            || register_int(chipname, "FullscreenDoubleScan", 0,
                            &chip->fullscreen_double_scan_enabled, set_fullscreen_double_scan,
                            chip)
                   < 0) {
            return -1;
        }
        // The bound of 4 matches the mode and record arrays in the chip's record; further devices
        // get no mode setting.
        for (int i = 0; i < fs->device_num && i < 4; i++) {
            chip->mode_records[i].resource_chip = chip;
            chip->mode_records[i].device = static_cast<unsigned int>(i);
            // The device name goes between chip and suffix: chip "ABC" with device "Dev" gives
            // "ABCDevFullscreenMode". The setter's parameter is a record inside the chip's own
            // memory, so it stays valid as long as the chip's record does.
            char *suffix = string_format("%sFullscreenMode", fs->device_name[i]);
            const int rc = register_int(chipname, suffix, 0, &chip->fullscreen_mode[i],
                                        set_fullscreen_mode, &chip->mode_records[i]);
            lib_free(suffix);
            if (rc < 0) {
                return -1;
            }
        }
    }

    // The palette file is registered for every chip, including those that can't switch between an
    // internal and an external palette.
    if (register_string(chipname, "PaletteFile", video_chip_cap->external_palette_name,
                        &chip->external_palette_name, set_palette_file_name, chip)
        < 0) {
        return -1;
    }
    if (video_chip_cap->external_palette_allowed) {
        if (register_int(chipname, "ExternalPalette", 0, &chip->external_palette_enabled,
                         set_ext_palette, chip)
            < 0) {
            return -1;
        }
    } else {
        // With no choice allowed, the external palette is always used. There is no resource and so
        // no setter to copy the flag, which is why both the record and the configuration are
        // written here.
        chip->external_palette_enabled = 1;
        config->external_palette = 1;
    }

    if (video_chip_cap->double_buffering_allowed
        && register_int(chipname, "DoubleBuffer", 0, &chip->double_buffer, set_double_buffer,
                        chip)
               < 0) {
        return -1;
    }
    return 0;
}

void video_resources_chip_shutdown(video_canvas_t *canvas)
{
    video_resource_chip_t *chip = canvas->video_resource_chip;
    // Covers a canvas that never had a record and a repeated call, since the pointer is cleared
    // below.
    if (chip == nullptr) {
        return;
    }
    lib_free(chip->external_palette_name);
    lib_free(chip->fullscreen_device);
    lib_free(chip);
    canvas->video_resource_chip = nullptr;
    // The configuration only borrowed the name that was freed with the record, so its pointer is
    // cleared too.
    canvas->videoconfig->external_palette_name = nullptr;
}

// ---------------------------------------------------------------------------------------
// Options

struct chip_option_t {
    const char *prefix;  // "-" or "+"
    const char *suffix;
    const char *resource_suffix;
    // Chooses where the value comes from: 0 uses the fixed value below, nonzero takes it from the
    // command line and ignores the fixed one.
    int need_arg;
    // Pointer-sized because it is cast to the resource value type, which carries integers in a
    // pointer.
    intptr_t value;
    int param_name;
    int description;
};

// Builds full option and resource names from the suffixes and registers them as one table. With
// chip "ABC", the row "-", "dsize", "DoubleSize", 1 becomes the option "-ABCdsize", which sets
// "ABCDoubleSize" to 1.
static int register_options(const char *chipname, const chip_option_t *options, int count)
{
    // Holds every string made below, because the table only points at them. They can be freed only
    // after the registration call has read the table.
    std::vector<char *> strings;
    std::vector<cmdline_option_t> table;
    for (int i = 0; i < count; i++) {
        const chip_option_t *o = &options[i];
        char *name = string_format("%s%s%s", o->prefix, chipname, o->suffix);
        char *resource = string_format("%s%s", chipname, o->resource_suffix);
        strings.push_back(name);
        strings.push_back(resource);
        table.push_back({name, SET_RESOURCE, o->need_arg, nullptr, nullptr, resource,
                         o->need_arg ? nullptr : reinterpret_cast<resource_value_t>(o->value),
                         o->param_name, o->description});
    }
    // No count is passed on, so the end marker is what stops the reading of the table.
    table.push_back(CMDLINE_LIST_END);
    const int rc = cmdline_register_options(table.data());
    for (char *s : strings) {
        lib_free(s);
    }
    // Any negative result becomes -1 and anything else 0.
    return rc < 0 ? -1 : 0;
}

// Tests the same capability flags as video_resources_chip_init, so an option is offered only where
// that call registers the matching resource. The groups are registered one by one, and the first
// failure returns -1 with the earlier groups left in place.
int video_cmdline_options_chip_init(const char *chipname, video_chip_cap_t *video_chip_cap)
{
    if (video_chip_cap->dsize_allowed) {
        const chip_option_t o[] = {
            {"-", "dsize", "DoubleSize", 0, 1, 0, IDCLS_ENABLE_DOUBLE_SIZE},
            {"+", "dsize", "DoubleSize", 0, 0, 0, IDCLS_DISABLE_DOUBLE_SIZE},
        };
        if (register_options(chipname, o, 2) < 0) {
            return -1;
        }
    }
    if (video_chip_cap->dscan_allowed) {
        const chip_option_t o[] = {
            {"-", "dscan", "DoubleScan", 0, 1, 0, IDCLS_ENABLE_DOUBLE_SCAN},
            {"+", "dscan", "DoubleScan", 0, 0, 0, IDCLS_DISABLE_DOUBLE_SCAN},
        };
        if (register_options(chipname, o, 2) < 0) {
            return -1;
        }
    }
    if (video_chip_cap->hwscale_allowed) {
        const chip_option_t o[] = {
            {"-", "hwscale", "HwScale", 0, 1, 0, IDCLS_ENABLE_HARDWARE_SCALING},
            {"+", "hwscale", "HwScale", 0, 0, 0, IDCLS_DISABLE_HARDWARE_SCALING},
        };
        if (register_options(chipname, o, 2) < 0) {
            return -1;
        }
    }
    if (video_chip_cap->scale2x_allowed) {
        const chip_option_t o[] = {
            {"-", "scale2x", "Scale2x", 0, 1, 0, IDCLS_ENABLE_SCALE2X},
            {"+", "scale2x", "Scale2x", 0, 0, 0, IDCLS_DISABLE_SCALE2X},
        };
        if (register_options(chipname, o, 2) < 0) {
            return -1;
        }
    }
    if (video_chip_cap->external_palette_allowed) {
        // Both options start with "-", as they name two palette sources rather than switch one
        // thing on and off: the first sets the resource to 0, the second to 1.
        const chip_option_t o[] = {
            {"-", "intpal", "ExternalPalette", 0, 0, 0, IDCLS_USE_AN_INTERNAL_CALCULATED_PALETTE},
            {"-", "extpal", "ExternalPalette", 0, 1, 0, IDCLS_USE_AN_EXTERNAL_PALETTE_FILE},
        };
        if (register_options(chipname, o, 2) < 0) {
            return -1;
        }
    }
    {
        // Offered without a condition, just as the palette file resource is registered for every
        // chip.
        const chip_option_t o[] = {
            {"-", "palette", "PaletteFile", 1, 0, IDCLS_P_NAME,
             IDCLS_SPECIFY_NAME_OF_FILE_OF_EXTERNAL_PALETTE},
        };
        if (register_options(chipname, o, 1) < 0) {
            return -1;
        }
    }
    const video_chip_fullscreen_t *fs = &video_chip_cap->fullscreen;
    if (fs->device_num > 0) {
        const chip_option_t o[] = {
            {"-", "full", "Fullscreen", 0, 1, 0, IDCLS_ENABLE_FULLSCREEN_MODE},
            {"+", "full", "Fullscreen", 0, 0, 0, IDCLS_DISABLE_FULLSCREEN_MODE},
            {"-", "fulldevice", "FullscreenDevice", 1, 0, IDCLS_P_DEVICE,
             IDCLS_SELECT_FULLSCREEN_DEVICE},
            {"-", "fulldsize", "FullscreenDoubleSize", 0, 1, 0,
             IDCLS_ENABLE_DOUBLE_SIZE_IN_FULLSCREEN_MODE},
            {"+", "fulldsize", "FullscreenDoubleSize", 0, 0, 0,
             IDCLS_DISABLE_DOUBLE_SIZE_IN_FULLSCREEN_MODE},
            {"-", "fulldscan", "FullscreenDoubleScan", 0, 1, 0,
             IDCLS_ENABLE_DOUBLE_SCAN_IN_FULLSCREEN_MODE},
            {"+", "fulldscan", "FullscreenDoubleScan", 0, 0, 0,
             IDCLS_DISABLE_DOUBLE_SCAN_IN_FULLSCREEN_MODE},
        };
        // The count must match the number of rows above: too low drops options, too high reads
        // past the array.
        if (register_options(chipname, o, 7) < 0) {
            return -1;
        }
        // Uses the same bound as the registration of the mode resources, so each option has its
        // resource.
        for (int i = 0; i < fs->device_num && i < 4; i++) {
            // For chip "ABC" and device "Dev" the option is "-ABCDevfullmode" and it sets
            // "ABCDevFullscreenMode", taking the mode from its argument.
            char *suffix = string_format("%sfullmode", fs->device_name[i]);
            char *resource_suffix = string_format("%sFullscreenMode", fs->device_name[i]);
            const chip_option_t m[] = {
                {"-", suffix, resource_suffix, 1, 0, IDCLS_P_MODE, IDCLS_SELECT_FULLSCREEN_MODE},
            };
            const int rc = register_options(chipname, m, 1);
            // Both suffixes can be freed now, because register_options formats its own strings
            // from them. This happens before the result is tested, so a failure doesn't leak them.
            lib_free(suffix);
            lib_free(resource_suffix);
            if (rc < 0) {
                return -1;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The platform's own settings

int video_resources_init(void)
{
    const video_canvas_host_ui_hooks_t *host = video_canvas_host_get();
    // The hook is optional; a platform without settings of its own counts as success.
    return host->resources_init != nullptr ? host->resources_init() : 0;
}

void video_resources_shutdown(void)
{
    const video_canvas_host_ui_hooks_t *host = video_canvas_host_get();
    // Optional like the init hook, so a platform may supply either one without the other.
    if (host->resources_shutdown != nullptr) {
        host->resources_shutdown();
    }
}
