// The C64DTV's menu commands and on/off items, and its own three dialogs: the machine's
// settings (DTV revision, the Hummer userport joystick), attaching a flash image and creating
// one. The settings dialogs of other modules come with those modules; until then their
// commands are disabled.
#include "ui/ui_c64dtv.h"

#include <string>

#include "framework/resources.h"
#include "machine/c64dtvflash.h"
#include "system/dialog.h"
#include "ui/fullscreen.h"
#include "ui/ui.h"
#include "ui/uilib.h"
#include "ui/uimenu.h"
#include "ui/uisettings.h"

namespace {

// Answers the menu commands that belong to the machine, either by opening a dialog or settings
// sheet or by changing a setting directly. ui_c64dtv_menu_init hands the menu dispatch the pair of
// functions command and available, and this table, which ties menu items to the settings they
// switch. A command is first looked up with available, then run through one of three dialog
// templates or a shared settings sheet. The dialog handlers load their controls at INIT and act
// only at OK, so cancelling changes nothing. Mouse stands twice because its accelerator arrives as
// 65536 + 240 = 65776.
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
    // A row here without a case in command() would count as handled and do nothing; a case without
    // a row is never reached.
    int command;
    int built;
} c64dtv_commands[] = {
    {124, 1}, // attach a flash image (dialog 692)
    {125, 1}, // detach the flash image
    {126, 1}, // create a flash image (dialog 684)
    {133, 1}, // drive settings
    {203, 1}, // VIC-II settings
    {257, 1}, // SID settings
    {263, 1}, // video settings
    {277, 1}, // ROM settings
    {282, 1}, // keyboard settings
    {335, 1}, // C64DTV settings (dialog 676)
};

// Gives the row's built flag, or -1 for an id that is not in the table: 124 gives 1, 999 gives -1.
int available(int command)
{
    for (const auto &c : c64dtv_commands) {
        if (c.command == command) {
            return c.built;
        }
    }
    // Kept apart from 0 so that command() can hand a foreign id back unhandled instead of
    // reporting it as unavailable.
    return -1;
}

// ---- Dialog 676: the C64DTV's settings ---------------------------------------------------------

std::string setting_text(const char *name)
{
    // The value is copied into a string of the caller's own; a failed lookup and a null value both
    // give an empty one.
    const char *value = nullptr;
    return resources_get_string(name, &value) == 0 && value != nullptr ? std::string(value) : std::string();
}

int setting_int(const char *name)
{
    int value = 0;
    resources_get_int(name, &value);
    return value;
}

// Rows and setting values are matched by position: revision is row + 2 and port is row + 1, so the
// items must be added in this order. DtvRevision 3 selects row 1, "DTV3", and OK turns row 1 back
// into 3.
int settings_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_list_add(d, C64DTV_REVISION, "DTV2", 2);
        dialog_list_add(d, C64DTV_REVISION, "DTV3", 3);
        dialog_list_select(d, C64DTV_REVISION, setting_int("DtvRevision") - 2);
        dialog_set_check(d, C64DTV_HUMMER, setting_int("HummerUserportJoy"));
        dialog_list_add(d, C64DTV_HUMMER_PORT, "Joy1", 1);
        dialog_list_add(d, C64DTV_HUMMER_PORT, "Joy2", 2);
        dialog_list_select(d, C64DTV_HUMMER_PORT, setting_int("HummerUserportJoyPort") - 1);
        break;
    case DIALOG_EVENT_OK: {
        resources_set_int("HummerUserportJoy", dialog_get_check(d, C64DTV_HUMMER));
        const int revision = dialog_list_selection(d, C64DTV_REVISION);
        // A negative selection means no row is chosen; the stored value then stays, where -1 + 2
        // would have written 1.
        if (revision >= 0) {
            resources_set_int("DtvRevision", revision + 2);
        }
        const int port = dialog_list_selection(d, C64DTV_HUMMER_PORT);
        if (port >= 0) {
            resources_set_int("HummerUserportJoyPort", port + 1);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// The two combo boxes have no text here because settings_handler fills them at INIT.
const dialog_control_t settings_controls[] = {
    {713, DIALOG_LABEL, 0, "DTV Revision", 10, 12, 120, 14, 0, 0},
    {C64DTV_REVISION, DIALOG_COMBO, 0, nullptr, 200, 10, 100, 20, 0, 0},
    {0, DIALOG_GROUP, 0, "HUMMER", 10, 44, 290, 14, 0, 0},
    {C64DTV_HUMMER, DIALOG_CHECKBOX, 0, "Enable &Hummer Userport Joystick", 10, 66, 290, 14, 0, 0},
    {716, DIALOG_LABEL, 0, "Joyport mapped to userport", 10, 92, 180, 14, 0, 0},
    {C64DTV_HUMMER_PORT, DIALOG_COMBO, 0, nullptr, 200, 90, 100, 20, 0, 0},
};

const dialog_template_t settings_dialog = {
    C64DTV_SETTINGS_DIALOG, 0, "C64DTV Settings", 310, 120, settings_controls,
    static_cast<int>(sizeof settings_controls / sizeof settings_controls[0]), settings_handler,
};

// ---- Dialogs 692 and 684: attaching and creating a flash image -----------------------------------

const size_t FLASH_NAME_LENGTH = 259;

// Both flash dialogs take the name through here, so attaching and creating cut it at the same 259
// bytes. A shorter name passes unchanged.
std::string flash_name(const dialog_t *d)
{
    return std::string(dialog_get_text(d, C64DTV_FLASH_FILE)).substr(0, FLASH_NAME_LENGTH);
}

// Works for both flash dialogs because their templates give the edit box the same id. Nothing is
// stored or created until OK.
void browse_flash(dialog_t *d)
{
    ui_browse_into_item(d, "Select file for C64DTV ROM", UILIB_FILTER_ALL, UILIB_MODE_SAVE, C64DTV_FLASH_FILE);
}

int attach_flash_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_set_text(d, C64DTV_FLASH_FILE, setting_text("c64dtvromfilename").c_str());
        dialog_set_check(d, C64DTV_FLASH_WRITES, setting_int("c64dtvromrw"));
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == C64DTV_FLASH_BROWSE) {
            browse_flash(d);
        }
        break;
    case DIALOG_EVENT_OK:
        resources_set_string("c64dtvromfilename", flash_name(d).c_str());
        resources_set_int("c64dtvromrw", dialog_get_check(d, C64DTV_FLASH_WRITES));
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t attach_flash_controls[] = {
    {0, DIALOG_GROUP, 0, "DTV ROM", 10, 10, 400, 14, 0, 0},
    {720, DIALOG_LABEL, 0, "DTV ROM &image File", 10, 34, 150, 14, 0, 0},
    {C64DTV_FLASH_FILE, DIALOG_EDIT, 0, nullptr, 10, 54, 300, 20, 0, 0},
    {C64DTV_FLASH_BROWSE, DIALOG_BUTTON, 0, "Browse...", 320, 54, 90, 20, 0, 0},
    {C64DTV_FLASH_WRITES, DIALOG_CHECKBOX, 0, "Enable &writes to DTV ROM image", 10, 84, 300, 14, 0, 0},
};

const dialog_template_t attach_flash_dialog = {
    C64DTV_ATTACH_FLASH_DIALOG, 0, "Attach DTV Flash Image", 420, 110, attach_flash_controls,
    static_cast<int>(sizeof attach_flash_controls / sizeof attach_flash_controls[0]), attach_flash_handler,
};

// Unlike attaching, this handler stores no setting: OK passes the name and the check mark straight
// to create_blank_image. The mark starts set at each opening because no setting remembers it.
int create_flash_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_set_check(d, C64DTV_FLASH_COPY_ROMS, 1);
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == C64DTV_FLASH_BROWSE) {
            browse_flash(d);
        }
        break;
    case DIALOG_EVENT_OK:
        create_blank_image(flash_name(d).c_str(), dialog_get_check(d, C64DTV_FLASH_COPY_ROMS));
        break;
    default:
        break;
    }
    return 0;
}

// Lists OK and Cancel itself, which the other two templates do not, so that the confirming button
// reads "Create".
const dialog_control_t create_flash_controls[] = {
    {0, DIALOG_GROUP, 0, "DTV ROM Creation", 10, 10, 400, 14, 0, 0},
    {720, DIALOG_LABEL, 0, "DTV ROM &image File", 10, 34, 150, 14, 0, 0},
    {C64DTV_FLASH_FILE, DIALOG_EDIT, 0, nullptr, 10, 54, 300, 20, 0, 0},
    {C64DTV_FLASH_BROWSE, DIALOG_BUTTON, 0, "Browse...", 320, 54, 90, 20, 0, 0},
    {C64DTV_FLASH_COPY_ROMS, DIALOG_CHECKBOX, 0, "Copy C64 ROMS into image", 10, 84, 300, 14, 0, 0},
    {DIALOG_ID_OK, DIALOG_BUTTON, 0, "Create", 0, 0, 0, 0, 0, 0},
    {DIALOG_ID_CANCEL, DIALOG_BUTTON, 3, "Cancel", 0, 0, 0, 0, 0, 0},
};

const dialog_template_t create_flash_dialog = {
    C64DTV_CREATE_FLASH_DIALOG, 0, "Create DTV Flash Image", 420, 110, create_flash_controls,
    static_cast<int>(sizeof create_flash_controls / sizeof create_flash_controls[0]), create_flash_handler,
};

// The suspend and resume calls must stay paired around the run and name the same window. The run's
// result is not needed, since the handlers have already acted on OK.
void run_dialog(const dialog_template_t *t, host_window_t *window)
{
    fullscreen_suspend_for_dialog(window);
    dialog_run(t, nullptr);
    fullscreen_resume_after_dialog(window);
}

// Returns 1 when the id is in the table, even if its dialog is not built, and 0 for an id that
// somebody else has to handle.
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
    case 124:
        run_dialog(&attach_flash_dialog, window);
        break;
    case 126:
        run_dialog(&create_flash_dialog, window);
        break;
    case 335:
        run_dialog(&settings_dialog, window);
        break;
    case 125:
        // Needs no dialog: emptying the name setting is the whole command.
        resources_set_string("c64dtvromfilename", "");
        break;
    case 257:
        uisound_sid_settings(window);
        break;
    case 133:
        uidrive_settings(window);
        break;
    case 203:
        uivideo_vicii_settings(window);
        break;
    case 277:
        uirom_settings(window);
        break;
    case 282:
        uikeyboard_settings(window);
        break;
    case 263:
        uivideo_settings(window);
        break;
    default:
        break;
    }
    return 1;
}

const ui_machine_commands_t c64dtv_handler = {command, available};

} // namespace

void ui_c64dtv_menu_init(void)
{
    ui_register_machine_command_handler(&c64dtv_handler);
    ui_register_machine_toggles(c64dtv_toggles);
}

void ui_c64dtv_menu_shutdown(void)
{
    // Null takes back both registrations made by ui_c64dtv_menu_init, so the two calls belong
    // together as a pair.
    ui_register_machine_command_handler(nullptr);
    ui_register_machine_toggles(nullptr);
}

void ui_video_settings_dialog(void)
{
    // The same sheet as command 263, opened without an owner window.
    uivideo_settings(nullptr);
}
