// The dispatch of menu commands and accelerators, the toggle tables, the value lists and the
// language table, and which commands can act in this build.
#include "ui/uimenu.h"

#include <cstring>

#include "drive/drivecpu.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/translate.h"
#include "framework/vsync.h"
#include "machine/main_lifecycle.h"
#include "monitor/monitor_ui.h"
#include "system/host.h"
#include "ui/fullscreen.h"
#include "ui/media_file.h"
#include "ui/ui.h"
#include "ui/uimedia.h"
#include "ui/uisettings.h"

namespace {

// The modules a command may need beyond what is built. A module's landing sets its row to 1
// (and gives the commands it brings their actions in the fixed set below).
enum ui_module_t {
    UI_BUILT,
    UI_SOUND,             // sound output: the "Sound" toggle and the sound recording
    UI_TRUE_DRIVES,       // true drive emulation: its toggle and the drive resets
    UI_MONITOR_WINDOWS,   // the monitor's windows: entering the monitor from the menu
};
// A module needs a row here to count as built: built() answers false for one that is missing. A 0
// in a row disables all commands bound to that module, in the menu and for accelerators, without a
// change to the command tables.
const struct {
    ui_module_t module;
    int built;
} modules[] = {
    {UI_BUILT, 1},
    {UI_SOUND, 1},
    {UI_TRUE_DRIVES, 1},
    {UI_MONITOR_WINDOWS, 1},
};

bool built(ui_module_t module)
{
    for (const auto &m : modules) {
        if (m.module == module) {
            return m.built != 0;
        }
    }
    return false;
}

const int TEXT_CANNOT_SAVE_SETTINGS = 45;
const int TEXT_CANNOT_LOAD_SETTINGS = 53;
const int TEXT_DEFAULTS_RESTORED = 61;
const int TEXT_SETTINGS_SAVED = 189;
const int TEXT_SETTINGS_LOADED = 197;
const int TEXT_SOUND_RECORDING_STOPPED = 1381;

// A text that is missing or empty in the translation falls back to the English words, so a message
// is not shown blank.
std::string text_of(int id, const char *fallback)
{
    const char *t = translate_text(id);
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback);
}

// Turns an accelerator's id into the menu's id: 65642 is 65536 + 106 and gives 106. A menu id is
// below 65536 and comes back unchanged, so an action can use this for both.
int low(int w)
{
    return w & 0xffff;
}

// ---- The fixed set -------------------------------------------------------------------------

typedef void (*action_t)(int w, host_window_t *window);

void exit_command(int, host_window_t *window)
{
    ui_close_window(window);
}

void pause_command(int, host_window_t *)
{
    ui_toggle_pause();
}

// Command 104 has no item in either menu; it is reached by the accelerators on '=' and the
// keypad's '+'.
void advance_command(int, host_window_t *)
{
    ui_frame_advance();
}

void reset_command(int w, host_window_t *)
{
    vsync_suspend_speed_eval();
    // low() makes the menu and the accelerator agree: 106 and 65642 are the hard reset, 107 and
    // 65643 the soft one.
    machine_trigger_reset(low(w) == 106 ? MACHINE_RESET_MODE_HARD : MACHINE_RESET_MODE_SOFT);
}

// Reset drive 8, 9, 10 or 11: its CPU only, the machine runs on.
void drive_reset_command(int w, host_window_t *)
{
    // The drive functions count from 0, so 108 to 111 become 0 to 3 for the drives 8 to 11.
    drivecpu_trigger_reset(static_cast<unsigned int>(low(w) - 108));
}

void media_file_command(int, host_window_t *window)
{
    // Fullscreen is suspended around the dialog, and the two calls must stay paired; a return
    // added between them would skip the resume.
    fullscreen_suspend_for_dialog(window);
    ui_media_file_dialog();
    fullscreen_resume_after_dialog(window);
}

void save_settings_command(int, host_window_t *)
{
    if (resources_save(nullptr) < 0) {
        ui_error("%s", text_of(TEXT_CANNOT_SAVE_SETTINGS, "Cannot save settings.").c_str());
    } else {
        ui_message("%s", text_of(TEXT_SETTINGS_SAVED, "Settings saved successfully.").c_str());
    }
    uimedia_save_fliplists(); // the settings saved or not
}

void load_settings_command(int, host_window_t *)
{
    if (resources_load(nullptr) < 0) {
        ui_error("%s", text_of(TEXT_CANNOT_LOAD_SETTINGS, "Cannot load settings.").c_str());
    } else {
        ui_message("%s", text_of(TEXT_SETTINGS_LOADED, "Settings loaded successfully.").c_str());
    }
}

void default_settings_command(int, host_window_t *)
{
    resources_set_defaults();
    ui_message("%s", text_of(TEXT_DEFAULTS_RESTORED, "Default settings restored.").c_str());
}

void monitor_command(int, host_window_t *)
{
    // No entry is requested while the emulation is paused; the command then has no effect.
    if (!ui_is_paused()) {
        monitor_request_entry();
    }
}

void fullscreen_command(int, host_window_t *window)
{
    vsync_suspend_speed_eval();
    fullscreen_toggle(window);
}

void language_command(int w, host_window_t *)
{
    // The ids 288 to 295 follow the order of `languages` below, so 289 gives index 1, German. A
    // new language has to be added at the same place in both, and in the translation's own order.
    // These ids have no accelerator form, so low() is not needed.
    resources_set_string("Language", translate_language_code_of(w - 288));
}

void sound_settings_command(int, host_window_t *window)
{
    uisound_settings_dialog(window);
}

void sound_record_command(int, host_window_t *window)
{
    uisound_record_dialog(window);
}

void peripheral_command(int w, host_window_t *window)
{
    // These are the accelerator forms of 274 and 275 (65536 + 274 = 65810), sent by Alt+4 and
    // Alt+5 and found in no menu. The difference is 0 or 1, the number given to the form feed. The
    // row's other id, 182, opens the settings.
    if (w == 65810 || w == 65811) {
        uiperipheral_formfeed(w - 65810);
    } else {
        uiperipheral_settings(window);
    }
}

void joystick_command(int, host_window_t *window)
{
    uijoystick_settings(window);
}

void swap_joysticks_command(int, host_window_t *)
{
    uijoystick_swap();
}

void about_command(int w, host_window_t *window)
{
    // The row's other ids, 248 to 251, share one function, which picks its text by the id.
    if (w == 102) {
        uiabout_dialog(window);
    } else {
        uiabout_help_text(window, w);
    }
}

void netplay_command(int, host_window_t *window)
{
    uinetwork_settings(window);
}

void custom_speed_command(int, host_window_t *window)
{
    uiram_custom_speed(window);
}

void ram_command(int, host_window_t *window)
{
    uiram_settings(window);
}

void stop_sound_recording_command(int, host_window_t *)
{
    resources_set_string("SoundRecordDeviceName", "");
    ui_display_statustext(text_of(TEXT_SOUND_RECORDING_STOPPED, "Sound Recording stopped...").c_str(), 1);
}

// A row of commands with one action; no action: the dialog or module that does it is not
// built yet, and the command is disabled.
struct command_row_t {
    // Menu ids and accelerator ids are listed separately, because row_of compares the whole
    // number. A command with a key needs both: 101 for the menu and 65637 for Alt+X.
    std::vector<int> ids;
    action_t action;
    // The action runs only while this module is marked as built.
    ui_module_t module;
};

// The table is made at the first call and does not change after that, so the row pointers handed
// out by row_of stay valid for the rest of the run.
const std::vector<command_row_t> &command_rows(void)
{
    static const std::vector<command_row_t> rows = {
        {{101, 65637}, exit_command, UI_BUILT},
        {{102, 248, 249, 250, 251}, about_command, UI_BUILT},         // About and help texts
        {{103, 65639}, pause_command, UI_BUILT},
        {{104, 65640}, advance_command, UI_BUILT},
        {{105, 112, 113, 114, 115, 116, 119, 120, 121, 122, 123, 65648, 65649, 65650, 65651, 65652, 65659},
         uimedia_command, UI_BUILT},                                   // attach, detach, autostart
        {{106, 107, 65642, 65643}, reset_command, UI_BUILT},
        {{108, 109, 110, 111}, drive_reset_command, UI_TRUE_DRIVES},
        {{166, 65702}, uimedia_command, UI_BUILT},                    // load a snapshot
        {{167, 65703}, uimedia_command, UI_BUILT},                    // save a snapshot
        {{168, 65704}, media_file_command, UI_BUILT},
        {{169, 170, 171, 176, 177, 65712, 65713}, uimedia_command, UI_BUILT}, // event history
        {{178}, netplay_command, UI_BUILT},
        {{179}, save_settings_command, UI_BUILT},
        {{180}, load_settings_command, UI_BUILT},
        {{181}, default_settings_command, UI_BUILT},
        {{182, 65810, 65811}, peripheral_command, UI_BUILT},         // peripherals, form feeds
        {{201}, custom_speed_command, UI_BUILT},
        {{209}, joystick_command, UI_BUILT},
        {{210}, sound_settings_command, UI_SOUND},
        {{212, 65748}, monitor_command, UI_MONITOR_WINDOWS},
        {{214, 65750}, uimedia_command, UI_BUILT},                    // quick snapshot save
        {{215, 65751}, uimedia_command, UI_BUILT},                    // quick snapshot load
        {{224, 225, 226, 227, 228, 229, 65760, 65761, 65762, 65763}, uimedia_command, UI_BUILT}, // fliplist
        {{237, 65773}, swap_joysticks_command, UI_BUILT},
        {{254, 65790}, fullscreen_command, UI_BUILT},
        {{265}, ram_command, UI_BUILT},
        {{288, 289, 290, 291, 292, 293, 294, 295}, language_command, UI_BUILT},
        {{333}, sound_record_command, UI_SOUND},
        {{334}, stop_sound_recording_command, UI_SOUND},
    };
    return rows;
}

// Null means the id is not in the fixed set, and the callers then go on to the toggles and value
// lists.
const command_row_t *row_of(int w)
{
    for (const command_row_t &row : command_rows()) {
        for (int id : row.ids) {
            if (id == w) {
                return &row;
            }
        }
    }
    return nullptr;
}

// ---- The tables ----------------------------------------------------------------------------

struct toggle_row_t {
    const char *name;
    int command;
    ui_module_t module;
};
// WarpMode has two rows so that both the menu's 202 and Alt+W's 65738 switch it. For the check
// mark the second row does nothing, since no menu item has that id.
const toggle_row_t toggles[] = {
    {"Sound", 127, UI_SOUND},
    {"DriveTrueEmulation", 130, UI_TRUE_DRIVES},
    {"WarpMode", 202, UI_BUILT},
    {"WarpMode", 65738, UI_BUILT},
    {"VirtualDevices", 247, UI_BUILT},
    {"SaveResourcesOnExit", 253, UI_BUILT},
    {"ConfirmOnExit", 256, UI_BUILT},
    {"FullscreenEnabled", 254, UI_BUILT},   // its check mark; the command is the fixed set's
    {"AlwaysOnTop", 255, UI_BUILT},
};

struct value_item_t {
    // The value written to the setting when the command is chosen, and compared with the setting
    // when the marks are set.
    int value;
    int command;
};
struct value_list_t {
    const char *name;
    std::vector<value_item_t> items;
    // The command marked when the setting has a value that is not in the list, or 0 when there is
    // none. It is not among the items, so choosing it needs an action of its own, as 201 has in
    // the fixed set.
    int custom;
};
// A list works like a group of radio buttons on one setting. Command 197, for instance, sets Speed
// to 50, and a Speed of 50 puts the mark on 197.
const std::vector<value_list_t> &value_lists(void)
{
    static const std::vector<value_list_t> lists = {
        {"RefreshRate", {{0, 183}, {1, 184}, {2, 185}, {3, 186}, {4, 187}, {5, 188}, {6, 189}, {7, 190},
                         {8, 191}, {9, 192}, {10, 193}}, 0},
        {"Speed", {{0, 200}, {10, 199}, {20, 198}, {50, 197}, {100, 196}, {200, 195}}, 201},
        {"MachineVideoStandard", {{-1, 206}, {-2, 207}, {-3, 208}}, 0},
        {"EventStartMode", {{0, 172}, {1, 173}, {2, 174}, {3, 175}}, 0},
    };
    return lists;
}

// The place of a code gives its menu id, 288 + index. The loop that sets the marks counts to 8 and
// must follow the length of this array.
const char *const languages[] = {"en", "de", "fr", "hu", "it", "nl", "pl", "sv"};

// Null until a handler is registered. The pointer is kept and not the contents, so the structure
// must stay in existence while it is registered; the same holds for the toggle table below.
const ui_machine_commands_t *machine_handler;
const ui_menu_toggle_t *machine_toggles;

// A negative type counts as a setting that is not registered; the commands bound to it are then
// disabled.
bool setting_exists(const char *name)
{
    return resources_query_type(name) >= 0;
}

void unavailable(int w)
{
    uimenu_unavailable(w);
}

} // namespace

void uimenu_unavailable(int w)
{
    // The menu knows ids without the accelerator's 65536, so the label is looked up by the low
    // part. Command 116 has no item, so Alt+T would be reported as "This command: not available in
    // this build".
    std::string label = uimenu_label(low(w));
    std::string text = (label.empty() ? "This command" : label) + ": not available in this build";
    ui_display_statustext(text.c_str(), 1);
}

void ui_register_machine_command_handler(const ui_machine_commands_t *handler)
{
    machine_handler = handler;
}

void ui_register_machine_toggles(const ui_menu_toggle_t *table)
{
    machine_toggles = table;
}

// Asks the same sources in the same order as uimenu_command, and the two must be changed together;
// otherwise an item could be enabled for a command that the dispatch refuses, or the reverse.
int uimenu_command_available(int w)
{
    if (machine_handler != nullptr && machine_handler->available != nullptr) {
        const int a = machine_handler->available(w);
        // A 0 from the machine is final and disables the command even if a table below has it; -1
        // lets the tables decide.
        if (a >= 0) {
            return a;
        }
    }
    // A row of the fixed set settles the answer, so for 254 the toggle row further down is not
    // asked.
    if (const command_row_t *row = row_of(w)) {
        return row->action != nullptr && built(row->module);
    }
    for (const toggle_row_t &t : toggles) {
        if (t.command == w) {
            return built(t.module) && setting_exists(t.name);
        }
    }
    for (const ui_menu_toggle_t *t = machine_toggles; t != nullptr && t->name != nullptr; t++) {
        // The machine's rows carry no module, so the existence of the setting alone decides.
        if (t->command == w) {
            return setting_exists(t->name);
        }
    }
    for (const value_list_t &list : value_lists()) {
        for (const value_item_t &item : list.items) {
            if (item.command == w) {
                return setting_exists(list.name);
            }
        }
    }
    // An id that nobody claims is disabled in the menu.
    return 0;
}

void uimenu_command(int w, host_window_t *window)
{
    // The machine's handler first; a command it takes goes no further.
    if (machine_handler != nullptr && machine_handler->command != nullptr && machine_handler->command(w, window)) {
        return;
    }
    // The fixed set comes before the toggles, and its return holds even when the action cannot
    // run. This matters for 254, which is in both: its action toggles fullscreen for the window,
    // and the setting must not be switched a second time by its toggle row.
    if (const command_row_t *row = row_of(w)) {
        if (row->action != nullptr && built(row->module)) {
            row->action(w, window);
        } else {
            unavailable(w);
        }
        return;
    }
    for (const toggle_row_t &t : toggles) {
        if (t.command == w) {
            if (built(t.module) && setting_exists(t.name)) {
                resources_toggle(t.name, nullptr);
            } else {
                unavailable(w);
            }
            return;
        }
    }
    for (const ui_menu_toggle_t *t = machine_toggles; t != nullptr && t->name != nullptr; t++) {
        if (t->command == w) {
            // There is no check beforehand as for the built-in toggles; a failed toggle is itself
            // what leads to the message.
            if (resources_toggle(t->name, nullptr) < 0) {
                unavailable(w);
            }
            return;
        }
    }
    for (const value_list_t &list : value_lists()) {
        for (const value_item_t &item : list.items) {
            if (item.command == w) {
                // The value is set even if it is already in force, so choosing a marked item again
                // does not clear it as a toggle would.
                resources_set_int(list.name, item.value);
                return;
            }
        }
    }
}

// Works through a callback, so the settings are read here while the menu records are written by
// the caller's function. When a setting cannot be read, its items keep the marks they had.
void uimenu_marks_of_tables(void (*set_check)(int command, int checked))
{
    int value = 0;
    for (const toggle_row_t &t : toggles) {
        if (resources_get_int(t.name, &value) == 0) {
            set_check(t.command, value != 0);
        }
    }
    for (const ui_menu_toggle_t *t = machine_toggles; t != nullptr && t->name != nullptr; t++) {
        if (resources_get_int(t->name, &value) == 0) {
            set_check(t->command, value != 0);
        }
    }
    for (const value_list_t &list : value_lists()) {
        if (resources_get_int(list.name, &value) < 0) {
            continue;
        }
        // The custom mark is cleared first and set again below only if no listed value fits. With
        // Speed at 75 all six listed items are cleared and 201 is marked; with 100 the mark goes
        // to 196.
        if (list.custom != 0) {
            set_check(list.custom, 0);
        }
        bool matched = false;
        for (const value_item_t &item : list.items) {
            // The first item with the value gets the mark and the rest are cleared, so a list
            // shows one mark at most even if a value were listed twice.
            const bool hit = !matched && item.value == value;
            set_check(item.command, hit);
            matched = matched || hit;
        }
        if (!matched && list.custom != 0) {
            set_check(list.custom, 1);
        }
    }
    const char *language = nullptr;
    if (resources_get_string("Language", &language) == 0 && language != nullptr) {
        for (int i = 0; i < 8; i++) {
            // Codes are compared in full, and the items that do not match are cleared. A code
            // outside the list leaves all eight without a mark.
            set_check(288 + i, std::strcmp(language, languages[i]) == 0);
        }
    }
}

// ---- Accelerators --------------------------------------------------------------------------

namespace {

// Key numbers (PC scan codes) of the accelerators' keys.
const int K_1 = 2, K_4 = 5, K_5 = 6, K_8 = 9, K_9 = 10, K_0 = 11, K_EQUALS = 13, K_Q = 16, K_W = 17,
          K_R = 19, K_T = 20, K_I = 23, K_ENTER = 28, K_A = 30, K_S = 31, K_D = 32, K_G = 34, K_H = 35,
          K_J = 36, K_K = 37, K_L = 38, K_X = 45, K_C = 46, K_B = 48, K_N = 49, K_M = 50, K_PAUSE = 69,
          K_KP_PLUS = 78, K_KP_ENTER = 99;

} // namespace

// The first row that fits key and Ctrl wins; R stands here twice, with Ctrl for the hard reset and
// without it for the soft one. The commands are menu ids, and their forms with 65536 added must be
// known to the dispatch. The key hints in both menus are plain text, so a changed key must be
// changed there too.
const std::vector<ui_accelerator_t> &uimenu_accelerators(void)
{
    // All with Alt; the first also with Ctrl. Enter and '+' answer on both keyboard blocks.
    static const std::vector<ui_accelerator_t> table = {
        {K_Q, 0, 240}, {K_R, 1, 106}, {K_R, 0, 107}, {K_4, 0, 274}, {K_5, 0, 275},
        {K_8, 0, 112}, {K_9, 0, 113}, {K_0, 0, 114}, {K_1, 0, 115}, {K_A, 0, 123}, {K_T, 0, 116},
        {K_L, 0, 215}, {K_S, 0, 214}, {K_M, 0, 212}, {K_X, 0, 101}, {K_W, 0, 202},
        {K_I, 0, 224}, {K_K, 0, 225}, {K_N, 0, 226}, {K_B, 0, 227}, {K_J, 0, 237}, {K_C, 0, 168},
        {K_G, 0, 176}, {K_H, 0, 177}, {K_D, 0, 254}, {K_ENTER, 0, 254}, {K_KP_ENTER, 0, 254},
        {K_PAUSE, 0, 103}, {K_EQUALS, 0, 104}, {K_KP_PLUS, 0, 104},
    };
    return table;
}

int uimenu_accelerator(int keynum, int alt, int ctrl, int shift)
{
    // Alt is required and Shift rules a key out, so combinations with Shift are not taken as
    // commands.
    if (!alt || shift) {
        return 0;
    }
    for (const ui_accelerator_t &a : uimenu_accelerators()) {
        // Ctrl may come as any nonzero value and is brought to 1 before the comparison. It has to
        // match exactly: Ctrl+Alt+S finds no row, since S is listed without Ctrl. Ctrl+Alt+R
        // matches and gives 65536 + 106 = 65642.
        if (a.keynum == keynum && a.ctrl == (ctrl ? 1 : 0)) {
            return UIMENU_ACCELERATOR + a.command;
        }
    }
    return 0;
}

void uimenu_enter_menu_loop(host_window_t *)
{
    // Settings may have changed since the last opening without the menu being told; Alt+W, for
    // example, switches WarpMode and leaves the check mark as it was. The marks are therefore
    // worked out again each time.
    uimenu_set_marks();
    vsync_suspend_speed_eval();
}
