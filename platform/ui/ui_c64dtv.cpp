// The C64DTV's menu commands and on/off items. Its settings dialogs come with their own
// modules; until then their commands are disabled.
#include "platform/ui/ui_c64dtv.h"

#include "framework/resources.h"
#include "platform/dialog.h"
#include "platform/ui/fullscreen.h"
#include "platform/ui/ui.h"
#include "platform/ui/uimenu.h"

namespace {

const ui_menu_toggle_t c64dtv_toggles[] = {
    {"EmuID", 238},
    {"VICIIDoubleSize", 128},
    {"VICIIDoubleScan", 129},
    {"VICIIScale2x", 270},
    {"PALEmulation", 262},
    {"VICIIVideoCache", 132},
    {"PS2Mouse", 241},
    {"Mouse", 240},
    {"Mouse", 65776},
    {"FlashTrueFS", 131},
    {nullptr, 0},
};

// The machine's commands: 1 built, 0 its dialog not built yet.
const struct {
    int command;
    int built;
} c64dtv_commands[] = {
    {124, 0}, // attach a flash image (dialog 692)
    {125, 1}, // detach the flash image
    {126, 0}, // create a flash image (dialog 684)
    {133, 0}, // drive settings
    {203, 0}, // VIC-II settings
    {257, 0}, // SID settings
    {263, 1}, // video settings
    {277, 0}, // ROM settings
    {282, 0}, // keyboard settings
    {335, 0}, // C64DTV settings (dialog 676)
};

int available(int command)
{
    for (const auto &c : c64dtv_commands) {
        if (c.command == command) {
            return c.built;
        }
    }
    return -1;
}

int command(int w, host_window_t *window)
{
    const int a = available(w);
    if (a < 0) {
        return 0;
    }
    if (a == 0) {
        uimenu_unavailable(w);
        return 1;
    }
    switch (w) {
    case 125:
        resources_set_string("c64dtvromfilename", "");
        break;
    case 263:
        fullscreen_suspend_for_dialog(window);
        ui_video_settings_dialog();
        fullscreen_resume_after_dialog(window);
        break;
    default:
        break;
    }
    return 1;
}

const ui_machine_commands_t c64dtv_handler = {command, available};

const dialog_template_t *const video_pages[] = {&fullscreen_page};
const dialog_sheet_t video_sheet = {653, 653, "Video settings", video_pages, 1};

} // namespace

void ui_c64dtv_menu_init(void)
{
    ui_register_machine_command_handler(&c64dtv_handler);
    ui_register_machine_toggles(c64dtv_toggles);
}

void ui_c64dtv_menu_shutdown(void)
{
    ui_register_machine_command_handler(nullptr);
    ui_register_machine_toggles(nullptr);
}

void ui_video_settings_dialog(void)
{
    dialog_run_sheet(&video_sheet, nullptr);
}
