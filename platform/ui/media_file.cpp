// The media-file dialog: a driver list and a file name, built on the dialog layer.
#include "platform/ui/media_file.h"

#include <string>

#include "framework/translate.h"
#include "framework/vsync.h"
#include "platform/dialog.h"
#include "platform/ui/ddraw_canvas.h"
#include "platform/ui/ui.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"

namespace {

const int TEXT_SAVE_MEDIA = 1165;          // "Save media image"
const int TEXT_NO_DRIVER = 397;            // "No driver selected or selected driver not supported"
const int TEXT_CANNOT_WRITE = 405;         // "Cannot write screenshot file `%s'."

std::string last_driver;                   // the driver's display name chosen last

std::string text_of(int id, const char *fallback)
{
    const char *t = translate_text(id);
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback);
}

struct request_t {
    std::string driver;
    std::string name;
};

int handler(dialog_t *d, const dialog_event_t *e)
{
    auto *r = static_cast<request_t *>(dialog_user(d));
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        for (gfxoutput_driver_t *drv = gfxoutput_drivers_iter_init(); drv != nullptr; drv = gfxoutput_drivers_iter_next()) {
            dialog_list_add(d, MEDIA_FILE_DRIVER, drv->displayname, 0);
        }
        dialog_list_select(d, MEDIA_FILE_DRIVER, dialog_list_find_text(d, MEDIA_FILE_DRIVER, last_driver.c_str()));
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == MEDIA_FILE_DRIVER) {
            // The choice counts at once, also when the dialog is cancelled afterwards.
            last_driver = dialog_list_text(d, MEDIA_FILE_DRIVER, dialog_list_selection(d, MEDIA_FILE_DRIVER));
        }
        break;
    case DIALOG_EVENT_OK:
        r->driver = dialog_list_text(d, MEDIA_FILE_DRIVER, dialog_list_selection(d, MEDIA_FILE_DRIVER));
        r->name = dialog_get_text(d, MEDIA_FILE_NAME);
        if (r->name.empty()) {
            ui_error("%s", text_of(357, "Please enter a filename.").c_str());
            return -1;
        }
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t controls[] = {
    {0, DIALOG_LABEL, 0, "Select Driver:", 10, 10, 100, 14, 0, 0},
    {MEDIA_FILE_DRIVER, DIALOG_COMBO, 0, nullptr, 120, 8, 200, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "File name:", 10, 32, 100, 14, 0, 0},
    {MEDIA_FILE_NAME, DIALOG_EDIT, 0, nullptr, 120, 30, 300, 14, 0, 0},
};

const dialog_template_t media_dialog = {
    MEDIA_FILE_DIALOG, TEXT_SAVE_MEDIA, "Save media image", 430, 80, controls,
    static_cast<int>(sizeof controls / sizeof controls[0]), handler,
};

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

} // namespace

void ui_media_file_dialog(void)
{
    if (screenshot_is_recording()) {
        screenshot_stop_recording();
        ui_display_statustext("", 0);
        return;
    }
    vsync_suspend_speed_eval();
    request_t request;
    if (dialog_run(&media_dialog, &request) != DIALOG_ID_OK) {
        return;
    }
    gfxoutput_driver_t *drv = driver_named(request.driver);
    if (drv == nullptr || gfxoutput_get_driver(drv->name) == nullptr) {
        ui_error("%s", text_of(TEXT_NO_DRIVER, "No driver selected or selected driver not supported").c_str());
        return;
    }
    std::string path = request.name;
    if (drv->default_extension != nullptr) {
        const std::string ext = std::string(".") + drv->default_extension;
        if (path.size() < ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0) {
            path += ext;
        }
    }
    video_canvas_t *canvas = ddraw_canvas_find(ui_get_main_window());
    if (canvas == nullptr || screenshot_save(drv->name, path.c_str(), canvas) < 0) {
        std::string fmt = text_of(TEXT_CANNOT_WRITE, "Cannot write screenshot file `%s'.");
        size_t at = fmt.find("%s");
        if (at != std::string::npos) {
            fmt.replace(at, 2, path);
        }
        ui_error("%s", fmt.c_str());
    }
}
