// The media-file command: a file selector with the graphics output drivers and, for the movie
// recorder, its container format, codecs and bit rates beside it. Every choice there counts at
// once, also when the selector is cancelled afterwards. The driver starts as the one used
// last (PNG at first), the name field offers a free name with the driver's extension, and a
// name whose extension is a driver's or a movie format's chooses that driver on OK.
#include "ui/media_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/resources.h"
#include "framework/vsync.h"
#include "system/dialog.h"
#include "ui/ddraw_canvas.h"
#include "ui/lang.h"
#include "ui/ui.h"
#include "ui/uilib.h"
#include "video/gfxoutput/ffmpegdrv.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"

namespace {

const int TEXT_NO_DRIVER = 397;            // "No driver selected or selected driver not supported"
const int TEXT_CANNOT_WRITE = 405;         // "Cannot write screenshot file `%s'."
const int TEXT_MEDIA_FILES = 1133;         // "Media files (...)"
const int TEXT_SAVE_MEDIA = 1165;          // "Save media image"

std::string chosen_driver;                 // the list text chosen last, kept for the run
const char *const FIRST_DRIVER = "PNG screenshot"; // offered while none has been chosen
const char *const MOVIE_DRIVER = "FFMPEG";
// The names the field offers: a free one of these with the driver's extension.
const char *const PICTURE_NAME = "screenshot";
const char *const MOVIE_NAME = "movie";

void fill_codec_lists(dialog_t *d);

const int FFMPEG_CONTROLS[] = {MEDIA_FILE_FORMAT, MEDIA_FILE_AUDIO_CODEC, MEDIA_FILE_VIDEO_CODEC,
                               MEDIA_FILE_AUDIO_BITRATE, MEDIA_FILE_VIDEO_BITRATE};

int setting_int(const char *name)
{
    int value = 0;
    resources_get_int(name, &value);
    return value;
}

void enable_ffmpeg(dialog_t *d, bool on)
{
    for (int id : FFMPEG_CONTROLS) {
        dialog_enable(d, id, on ? 1 : 0);
    }
}

// The format named in the format list: the last row of that name.
const ffmpegdrv_format_t *format_named(const char *name)
{
    const ffmpegdrv_format_t *found = nullptr;
    for (const ffmpegdrv_format_t *f = ffmpegdrv_formats; f->name != nullptr; f++) {
        if (name != nullptr && std::strcmp(f->name, name) == 0) {
            found = f;
        }
    }
    return found;
}

// A codec list of the format: its codecs with the setting's one chosen, or the one entry
// "(default)" chosen and disabled.
void fill_codecs(dialog_t *d, int control, const ffmpegdrv_codec_t *codecs, const char *setting, bool ffmpeg)
{
    dialog_list_clear(d, control);
    if (codecs == nullptr) {
        dialog_list_add(d, control, lang_text("(default)"), -1);
        dialog_list_select(d, control, 0);
        dialog_enable(d, control, 0);
        return;
    }
    for (const ffmpegdrv_codec_t *c = codecs; c->name != nullptr; c++) {
        dialog_list_add(d, control, c->name, c->id);
    }
    dialog_list_select(d, control, dialog_list_find_value(d, control, setting_int(setting)));
    dialog_enable(d, control, ffmpeg ? 1 : 0);
}

void fill_codec_lists(dialog_t *d)
{
    const int index = dialog_list_selection(d, MEDIA_FILE_FORMAT);
    const ffmpegdrv_format_t *f = format_named(dialog_list_text(d, MEDIA_FILE_FORMAT, index));
    const bool ffmpeg = chosen_driver == MOVIE_DRIVER;
    fill_codecs(d, MEDIA_FILE_AUDIO_CODEC, f != nullptr ? f->audio_codecs : nullptr, "FFMPEGAudioCodec", ffmpeg);
    fill_codecs(d, MEDIA_FILE_VIDEO_CODEC, f != nullptr ? f->video_codecs : nullptr, "FFMPEGVideoCodec", ffmpeg);
}

void bitrate_changed(dialog_t *d, int control, const char *setting)
{
    int value = 0;
    if (std::sscanf(dialog_get_text(d, control), "%d", &value) == 1) {
        resources_set_int(setting, value);
    }
}

std::string lower(std::string text)
{
    for (char &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The driver whose display name (or name) is the one chosen.
gfxoutput_driver_t *driver_named(const std::string &name)
{
    for (gfxoutput_driver_t *drv = gfxoutput_drivers_iter_init(); drv != nullptr; drv = gfxoutput_drivers_iter_next()) {
        if (name == drv->displayname || name == drv->name) {
            return drv;
        }
    }
    return nullptr;
}

std::string current_format(void)
{
    const char *format = nullptr;
    resources_get_string("FFMPEGFormat", &format);
    return format != nullptr ? format : "";
}

// The extension a file of the driver gets: its own, or the movie format's.
std::string extension_of(const gfxoutput_driver_t *drv)
{
    if (drv == nullptr) {
        return "";
    }
    if (drv->default_extension != nullptr) {
        return drv->default_extension;
    }
    return std::strcmp(drv->name, MOVIE_DRIVER) == 0 ? current_format() : "";
}

// The extension of a file name (lower case, without the dot), "" for none.
std::string extension_in(const std::string &name)
{
    const std::string file = std::filesystem::path(name).filename().string();
    const size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : lower(file.substr(dot + 1));
}

// The driver a file name's extension names: an image driver by its extension, or the movie
// recorder by one of its formats (*format is then that format); NULL for none.
gfxoutput_driver_t *driver_of_extension(const std::string &extension, std::string *format)
{
    if (extension.empty()) {
        return nullptr;
    }
    for (gfxoutput_driver_t *drv = gfxoutput_drivers_iter_init(); drv != nullptr; drv = gfxoutput_drivers_iter_next()) {
        if (drv->default_extension != nullptr && lower(drv->default_extension) == extension) {
            return drv;
        }
    }
    gfxoutput_driver_t *movie = driver_named(MOVIE_DRIVER);
    for (const ffmpegdrv_format_t *f = ffmpegdrv_formats; movie != nullptr && f->name != nullptr; f++) {
        if (lower(f->name) == extension) {
            *format = f->name;
            return movie;
        }
    }
    return nullptr;
}

// The name the field offers for the driver. While the field holds nothing of the user's (it
// is empty or holds the name offered last), the first of "screenshot.png", "screenshot2.png",
// ... (for movies "movie.avi", ...) not in the folder; otherwise the user's name with the
// driver's extension in place of a media file's.
std::string offered;

std::string offered_name(const dialog_t *d, const gfxoutput_driver_t *drv)
{
    const std::string extension = extension_of(drv);
    std::string name = dialog_get_text(d, UILIB_NAME);
    if (drv == nullptr || extension.empty()) {
        return name;
    }
    if (!name.empty() && name != offered) {
        std::string format;
        if (driver_of_extension(extension_in(name), &format) != nullptr) {
            name.erase(name.size() - extension_in(name).size() - 1);
        }
        return name + "." + extension;
    }
    const char *base = std::strcmp(drv->name, MOVIE_DRIVER) == 0 ? MOVIE_NAME : PICTURE_NAME;
    for (int n = 1;; n++) {
        const std::string file = std::string(base) + (n > 1 ? std::to_string(n) : std::string()) + "." + extension;
        std::error_code ec;
        if (!std::filesystem::exists(uilib_selector_path(d, file), ec) || n >= 999) {
            return file;
        }
    }
}

void offer_name(dialog_t *d)
{
    offered = offered_name(d, driver_named(chosen_driver));
    dialog_set_text(d, UILIB_NAME, offered.c_str());
}

void select_driver(dialog_t *d, const std::string &display_name)
{
    chosen_driver = display_name;
    dialog_list_select(d, MEDIA_FILE_DRIVER, dialog_list_find_text(d, MEDIA_FILE_DRIVER, display_name.c_str()));
    enable_ffmpeg(d, chosen_driver == MOVIE_DRIVER);
    fill_codec_lists(d);
}

// OK: a name whose extension names a driver (or a movie format) takes that driver.
void driver_from_name(dialog_t *d)
{
    std::string format;
    gfxoutput_driver_t *drv = driver_of_extension(extension_in(dialog_get_text(d, UILIB_NAME)), &format);
    if (drv == nullptr) {
        return;
    }
    if (!format.empty() && format != current_format()) {
        resources_set_string("FFMPEGFormat", format.c_str());
        dialog_list_select(d, MEDIA_FILE_FORMAT, dialog_list_find_text(d, MEDIA_FILE_FORMAT, format.c_str()));
    }
    if (chosen_driver != drv->displayname) {
        select_driver(d, drv->displayname);
    }
}

int hook_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *)
{
    if (e->kind == DIALOG_EVENT_INIT) {
        for (gfxoutput_driver_t *drv = gfxoutput_drivers_iter_init(); drv != nullptr; drv = gfxoutput_drivers_iter_next()) {
            dialog_list_add(d, MEDIA_FILE_DRIVER, drv->displayname, 0);
        }
        if (dialog_list_find_text(d, MEDIA_FILE_DRIVER, chosen_driver.c_str()) < 0) {
            // None chosen yet (or it is gone): the PNG screenshot, else the first driver.
            chosen_driver = dialog_list_find_text(d, MEDIA_FILE_DRIVER, FIRST_DRIVER) >= 0 ? FIRST_DRIVER
                            : dialog_list_count(d, MEDIA_FILE_DRIVER) > 0 ? dialog_list_text(d, MEDIA_FILE_DRIVER, 0)
                                                                          : "";
        }
        dialog_list_select(d, MEDIA_FILE_DRIVER, dialog_list_find_text(d, MEDIA_FILE_DRIVER, chosen_driver.c_str()));
        const char *format = nullptr;
        resources_get_string("FFMPEGFormat", &format);
        for (const ffmpegdrv_format_t *f = ffmpegdrv_formats; f->name != nullptr; f++) {
            const int row = dialog_list_add(d, MEDIA_FILE_FORMAT, f->name, 0);
            if (format != nullptr && std::strcmp(f->name, format) == 0) {
                dialog_list_select(d, MEDIA_FILE_FORMAT, row);
            }
        }
        dialog_set_text(d, MEDIA_FILE_AUDIO_BITRATE, std::to_string(setting_int("FFMPEGAudioBitrate")).c_str());
        dialog_set_text(d, MEDIA_FILE_VIDEO_BITRATE, std::to_string(setting_int("FFMPEGVideoBitrate")).c_str());
        enable_ffmpeg(d, chosen_driver == MOVIE_DRIVER);
        fill_codec_lists(d);
        offered.clear();
        offer_name(d);
        return 0;
    }
    if (e->kind == DIALOG_EVENT_OK) {
        driver_from_name(d);
        return 0;
    }
    if (e->kind != DIALOG_EVENT_COMMAND) {
        return 0;
    }
    switch (e->control) {
    case MEDIA_FILE_DRIVER:
        select_driver(d, dialog_list_text(d, MEDIA_FILE_DRIVER, dialog_list_selection(d, MEDIA_FILE_DRIVER)));
        offer_name(d);
        break;
    case MEDIA_FILE_FORMAT: {
        const char *format = dialog_list_text(d, MEDIA_FILE_FORMAT, dialog_list_selection(d, MEDIA_FILE_FORMAT));
        const char *current = nullptr;
        resources_get_string("FFMPEGFormat", &current);
        if (current == nullptr || std::strcmp(current, format) != 0) {
            resources_set_string("FFMPEGFormat", format);
            fill_codec_lists(d);
            offer_name(d);
        }
        break;
    }
    case MEDIA_FILE_AUDIO_CODEC:
        resources_set_int("FFMPEGAudioCodec",
                          dialog_list_value(d, MEDIA_FILE_AUDIO_CODEC, dialog_list_selection(d, MEDIA_FILE_AUDIO_CODEC)));
        break;
    case MEDIA_FILE_VIDEO_CODEC:
        resources_set_int("FFMPEGVideoCodec",
                          dialog_list_value(d, MEDIA_FILE_VIDEO_CODEC, dialog_list_selection(d, MEDIA_FILE_VIDEO_CODEC)));
        break;
    case MEDIA_FILE_AUDIO_BITRATE:
        bitrate_changed(d, MEDIA_FILE_AUDIO_BITRATE, "FFMPEGAudioBitrate");
        break;
    case MEDIA_FILE_VIDEO_BITRATE:
        bitrate_changed(d, MEDIA_FILE_VIDEO_BITRATE, "FFMPEGVideoBitrate");
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t hook_controls[] = {
    {0, DIALOG_LABEL, 0, "Select Driver:", 0, 2, 100, 14, 0, 0},
    {MEDIA_FILE_DRIVER, DIALOG_COMBO, 0, nullptr, 110, 0, 200, 20, 0, 0},
    {0, DIALOG_GROUP, 0, "FFMPEG settings", 0, 30, 480, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Format:", 0, 54, 100, 14, 0, 0},
    {MEDIA_FILE_FORMAT, DIALOG_COMBO, 0, nullptr, 110, 52, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Audio: codec", 0, 80, 100, 14, 0, 0},
    {MEDIA_FILE_AUDIO_CODEC, DIALOG_COMBO, 0, nullptr, 110, 78, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "bitrate", 245, 80, 60, 14, 0, 0},
    {MEDIA_FILE_AUDIO_BITRATE, DIALOG_EDIT, 0, nullptr, 310, 78, 100, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Video: codec", 0, 106, 100, 14, 0, 0},
    {MEDIA_FILE_VIDEO_CODEC, DIALOG_COMBO, 0, nullptr, 110, 104, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "bitrate", 245, 106, 60, 14, 0, 0},
    {MEDIA_FILE_VIDEO_BITRATE, DIALOG_EDIT, 0, nullptr, 310, 104, 100, 20, 0, 0},
};

const ui_file_hook_t media_hook = {
    MEDIA_FILE_DIALOG, hook_controls, static_cast<int>(sizeof hook_controls / sizeof hook_controls[0]), hook_handler, 0,
};

} // namespace

void ui_media_file_dialog(void)
{
    if (screenshot_is_recording()) {
        screenshot_stop_recording();
        ui_display_statustext("", 0);
        return;
    }
    ui_file_request_t request;
    const std::string title = uilib_text(TEXT_SAVE_MEDIA, "Save media image");
    request.title = title.c_str();
    request.mode = UILIB_MODE_SAVE;
    request.filters = {{0, TEXT_MEDIA_FILES,
                        "Media files (*.bmp;*.gif;*.iff;*.jpg;*.pcx;*.png;*.ppm;*.wav;*.mp3;*.avi;*.mpg)",
                        "*.bmp;*.gif;*.iff;*.jpg;*.pcx;*.png;*.ppm;*.wav;*.mp3;*.avi;*.mpg"}};
    request.hook = &media_hook;
    vsync_suspend_speed_eval();
    if (!ui_file_request_run(&request)) {
        return;
    }
    gfxoutput_driver_t *found = driver_named(chosen_driver);
    gfxoutput_driver_t *drv = found != nullptr ? gfxoutput_get_driver(found->name) : nullptr;
    if (drv == nullptr) {
        ui_error("%s", uilib_text(TEXT_NO_DRIVER, "No driver selected or selected driver not supported").c_str());
        return;
    }
    std::string path = request.path;
    const std::string extension = extension_of(drv);
    if (!extension.empty() && extension_in(path) != lower(extension)) {
        path += "." + extension;
    }
    video_canvas_t *canvas = ddraw_canvas_find(ui_get_main_window());
    if (canvas == nullptr || screenshot_save(drv->name, path.c_str(), canvas) < 0) {
        ui_error("%s", uilib_text_with(TEXT_CANNOT_WRITE, "Cannot write screenshot file `%s'.", path).c_str());
    }
}
