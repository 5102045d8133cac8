// The "Peripheral Settings" sheet: a page per printer (the userport's, 4 and 5) and a page per
// disk unit 8 to 11 for its file-system side; and the printers' form feeds. The three printer
// output file names are shared by the printer pages while the sheet is open.
#include "ui/uisettings.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/printer/printer.h"
#include "media/serial/opencbm.h"
#include "ui/lang.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace {

// Limits the text read from the name fields and also the printer file names when they are first
// loaded.
const size_t NAME_LENGTH = 259;
const int TEXT_CANNOT_ATTACH = 69;
const int TEXT_ENTER_FILENAME = 357;

// ---- The sheet's shared state ------------------------------------------------------------------

struct peripheral_state_t {
    // Loaded by uiperipheral_settings, copied into a printer page when it is entered, copied back
    // when it is left, and stored on OK. An edit made on one page therefore shows on the next.
    std::string file_names[3];   // PrinterTextDevice1 to 3 while the sheet is open
    host_window_t *owner;
};
// Points at a local of uiperipheral_settings and is null when no sheet is running. The handlers
// use it without a test, so they may run only within that call.
peripheral_state_t *state;

int iec_bus_offered(void)
{
    // The setting of unit 8 answers for all units, the printers 4 and 5 included.
    return uisettings_exists("IECDevice8");
}

// The virtual-device traps serve the bus without true drive emulation.
int traps_serve_bus(void)
{
    return uisettings_int("VirtualDevices") == 1 && uisettings_int("DriveTrueEmulation") == 0;
}

// ---- The printer pages -----------------------------------------------------------------------------

struct printer_page_t {
    const char *prefix;          // "PrinterUserport", "Printer4", "Printer5"
    const char *iec_setting;     // NULL for the userport printer
    // Not the index in printer_pages: the userport printer comes first in the table but has slot
    // 2.
    unsigned int slot;           // for printer_formfeed
};
const printer_page_t printer_pages[] = {
    {"PrinterUserport", nullptr, 2},
    {"Printer4", "IECDevice4", 0},
    {"Printer5", "IECDevice5", 1},
};

// The order must match the entries added to the combo boxes, because the selected position is used
// as an index here when the choice is stored.
const char *const driver_values[] = {"ascii", "mps803", "nl10"};
const char *const output_values[] = {"text", "graphics"};
const int PRINTER_FILE_SYSTEM = 1;

std::string printer_name(const printer_page_t &p, const char *suffix)
{
    // The prefix is also a setting of its own. With a suffix it names the others: "Printer4" and
    // "Driver" give "Printer4Driver".
    return std::string(p.prefix) + suffix;
}

// Run at the end of the page's set-up and again whenever the emulation or the IEC box changes, as
// the state of the other controls follows from these two.
void printer_enable(dialog_t *d, const printer_page_t &p)
{
    // A printer on the bus can be emulated only if the traps serve the bus or its IEC device is
    // ticked. The userport printer has no IEC setting and is free of this condition.
    const int emulation_free = p.iec_setting == nullptr || traps_serve_bus() || dialog_get_check(d, UIPRINTER_IEC);
    dialog_enable(d, UIPRINTER_EMULATION, emulation_free);
    if (!emulation_free) {
        // The selection is forced to "None" before it is read below, so the file-system controls
        // go grey too. The earlier choice is not kept: ticking the IEC box again leaves "None"
        // selected.
        dialog_list_select(d, UIPRINTER_EMULATION, 0);
    }
    // Compares a list position with a stored value, which works because the three emulations are
    // added in the order of their values 0, 1 and 2.
    const int fs = dialog_list_selection(d, UIPRINTER_EMULATION) == PRINTER_FILE_SYSTEM;
    for (int id : {UIPRINTER_DRIVER, UIPRINTER_OUTPUT, UIPRINTER_OUTPUT_FILE, UIPRINTER_FILE1, UIPRINTER_FILE1 + 1,
                   UIPRINTER_FILE1 + 2, UIPRINTER_FORMFEED}) {
        dialog_enable(d, id, fs);
    }
}

// Selects the entry equal to value and returns its index. An unknown value selects -1, and the OK
// branch skips negative selections, so a setting the list does not offer is left untouched unless
// the user picks an entry.
int select_text(dialog_t *d, int control, const char *const *values, int count, const std::string &value)
{
    for (int i = 0; i < count; i++) {
        if (value == values[i]) {
            dialog_list_select(d, control, i);
            return i;
        }
    }
    dialog_list_select(d, control, -1);
    return -1;
}

int printer_handler(const printer_page_t &p, dialog_t *d, const dialog_event_t *e)
{
    // Without the setting every event ends here, so OK stores nothing from this page and leaving
    // it does not alter the shared file names.
    if (!uisettings_exists(p.prefix)) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);   // the printer module is not in this build
        }
        return 0;
    }
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_list_add(d, UIPRINTER_EMULATION, uisettings_block_text(1, "None").c_str(), 0);
        dialog_list_add(d, UIPRINTER_EMULATION, uilib_text(661, "File system").c_str(), 1);
        dialog_list_add(d, UIPRINTER_EMULATION, uilib_text(669, "Real IEC device").c_str(), 2);
        uisettings_select_value(d, UIPRINTER_EMULATION, uisettings_int(p.prefix));
        for (int i = 0; i < 3; i++) {
            dialog_list_add(d, UIPRINTER_DRIVER, i == 0 ? "ASCII" : i == 1 ? "MPS803" : "NL10", i);
            dialog_list_add(d, UIPRINTER_OUTPUT_FILE, std::to_string(i + 1).c_str(), i);
        }
        select_text(d, UIPRINTER_DRIVER, driver_values, 3, uisettings_text(printer_name(p, "Driver").c_str()));
        dialog_list_add(d, UIPRINTER_OUTPUT, lang_text("Text"), 0);
        dialog_list_add(d, UIPRINTER_OUTPUT, lang_text("Graphics"), 1);
        select_text(d, UIPRINTER_OUTPUT, output_values, 2, uisettings_text(printer_name(p, "Output").c_str()));
        // The setting counts from 0 while the list shows 1 to 3: a stored 0 appears as "1" and
        // goes with PrinterTextDevice1.
        uisettings_select_value(d, UIPRINTER_OUTPUT_FILE, uisettings_int(printer_name(p, "TextDevice").c_str()));
        if (p.iec_setting != nullptr && iec_bus_offered()) {
            dialog_set_check(d, UIPRINTER_IEC, uisettings_int(p.iec_setting));
        } else {
            // The box is cleared as well as disabled because printer_enable reads its tick,
            // whether or not it can be clicked.
            dialog_set_check(d, UIPRINTER_IEC, 0);
            dialog_enable(d, UIPRINTER_IEC, 0);
        }
        // Must come after the emulation and the IEC box have been set, since it reads both.
        printer_enable(d, p);
        break;
    case DIALOG_EVENT_PAGE_ENTER:
        // Filled on entering and not at set-up, because another printer page may have changed the
        // names in the meantime.
        for (int i = 0; i < 3; i++) {
            dialog_set_text(d, UIPRINTER_FILE1 + i, state->file_names[i].c_str());
        }
        break;
    case DIALOG_EVENT_PAGE_LEAVE:
        for (int i = 0; i < 3; i++) {
            state->file_names[i] = uisettings_control_text(d, UIPRINTER_FILE1 + i, NAME_LENGTH);
        }
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == UIPRINTER_EMULATION || e->control == UIPRINTER_IEC) {
            printer_enable(d, p);
        } else if (e->control == UIPRINTER_FORMFEED) {
            // The form feed is sent at once and does not wait for OK, nor is it undone by Cancel.
            printer_formfeed(p.slot);
        }
        break;
    case DIALOG_EVENT_OK: {
        const int emulation = dialog_list_selection(d, UIPRINTER_EMULATION);
        // A negative selection means no entry is chosen; the setting then keeps its value. The
        // same holds for the three lists below.
        if (emulation >= 0) {
            resources_set_int(p.prefix, emulation);
        }
        const int driver = dialog_list_selection(d, UIPRINTER_DRIVER);
        if (driver >= 0) {
            resources_set_string(printer_name(p, "Driver").c_str(), driver_values[driver]);
        }
        const int output = dialog_list_selection(d, UIPRINTER_OUTPUT);
        if (output >= 0) {
            resources_set_string(printer_name(p, "Output").c_str(), output_values[output]);
        }
        const int file = dialog_list_selection(d, UIPRINTER_OUTPUT_FILE);
        if (file >= 0) {
            resources_set_int(printer_name(p, "TextDevice").c_str(), file);
        }
        // The names are taken from the shared state and not from the edit fields, so the page in
        // front must have had its leave event before OK. Each printer page stores the same three
        // names, so repeating it changes nothing.
        for (int i = 0; i < 3; i++) {
            resources_set_string_sprintf("PrinterTextDevice%d", state->file_names[i].c_str(), i + 1);
        }
        // Mirrors the set-up: where the box was disabled for want of a setting, none is written.
        if (p.iec_setting != nullptr && iec_bus_offered()) {
            resources_set_int(p.iec_setting, dialog_get_check(d, UIPRINTER_IEC));
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// One layout serves all three printer pages; what differs between them comes from the
// printer_page_t given to the handler.
const dialog_control_t printer_controls[] = {
    {UIPRINTER_IEC, DIALOG_CHECKBOX, 0, "&Use IEC Device", 10, 10, 200, 16, 0, 0},
    {0, DIALOG_LABEL, 0, "Printer emulation", 10, 40, 150, 14, 0, 0},
    {UIPRINTER_EMULATION, DIALOG_COMBO, 0, nullptr, 170, 38, 180, 20, 0, 0},
    {0, DIALOG_GROUP, 0, "File system printer", 10, 72, 360, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Printer driver", 20, 96, 140, 14, 0, 0},
    {UIPRINTER_DRIVER, DIALOG_COMBO, 0, nullptr, 170, 94, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Output", 20, 126, 140, 14, 0, 0},
    {UIPRINTER_OUTPUT, DIALOG_COMBO, 0, nullptr, 170, 124, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Output to file #", 20, 156, 140, 14, 0, 0},
    {UIPRINTER_OUTPUT_FILE, DIALOG_COMBO, 0, nullptr, 170, 154, 120, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Output file 1", 20, 186, 140, 14, 0, 0},
    {UIPRINTER_FILE1, DIALOG_EDIT, 0, nullptr, 170, 184, 190, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Output file 2", 20, 214, 140, 14, 0, 0},
    {UIPRINTER_FILE1 + 1, DIALOG_EDIT, 0, nullptr, 170, 212, 190, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Output file 3", 20, 242, 140, 14, 0, 0},
    {UIPRINTER_FILE1 + 2, DIALOG_EDIT, 0, nullptr, 170, 240, 190, 20, 0, 0},
    {UIPRINTER_FORMFEED, DIALOG_BUTTON, 0, "Send Formfeed", 20, 272, 140, 20, 0, 0},
};
const int printer_control_count = static_cast<int>(sizeof printer_controls / sizeof printer_controls[0]);

// A template's handler receives no page data, so each of these wrappers binds one row of
// printer_pages to the common handler.
int printer_userport_handler(dialog_t *d, const dialog_event_t *e) { return printer_handler(printer_pages[0], d, e); }
int printer4_handler(dialog_t *d, const dialog_event_t *e) { return printer_handler(printer_pages[1], d, e); }
int printer5_handler(dialog_t *d, const dialog_event_t *e) { return printer_handler(printer_pages[2], d, e); }

const dialog_template_t printer_userport_page = {UIPRINTER_PAGE, 429, "Printer Userport", 380, 300,
                                                 printer_controls, printer_control_count, printer_userport_handler};
const dialog_template_t printer4_page = {UIPRINTER_PAGE, 437, "Printer 4", 380, 300, printer_controls,
                                         printer_control_count, printer4_handler};
const dialog_template_t printer5_page = {UIPRINTER_PAGE, 445, "Printer 5", 380, 300, printer_controls,
                                         printer_control_count, printer5_handler};

// ---- The file-system pages ----------------------------------------------------------------------

std::string unit_name(const char *format, int unit)
{
    // Each format must hold exactly one %d for the unit: "FSDevice%dDir" with 9 gives
    // "FSDevice9Dir". Longer results would be cut at 63 characters, well above the names used
    // here.
    char name[64];
    std::snprintf(name, sizeof name, format, unit);
    return name;
}

std::string attached_name(int unit)
{
    const char *name = file_system_get_disk_name(static_cast<unsigned int>(unit));
    // A null name is turned into an empty string, since building a std::string from null is
    // undefined. Callers take empty as "no image attached".
    return name != nullptr ? name : "";
}

// Brings the controls in line with the radio buttons and the IEC box. It only enables and
// disables: a radio button that goes grey keeps its mark, and OK still stores it.
void fs_enable(dialog_t *d, int unit)
{
    const int bus = traps_serve_bus() || dialog_get_check(d, UIFS_IEC);
    dialog_enable(d, UIFS_IMAGE, bus);
    dialog_enable(d, UIFS_DIRECTORY, bus);
    dialog_enable(d, UIFS_NONE, bus);
    // A real device needs both a served bus and a working OpenCBM.
    dialog_enable(d, UIFS_REAL, bus && opencbm_is_available());
    // The rows below each radio button follow that button alone and not the state of the bus.
    const int image = dialog_get_check(d, UIFS_IMAGE);
    for (int id : {UIFS_IMAGE_NAME, UIFS_BROWSE, UIFS_AUTOSTART, UIFS_READONLY}) {
        dialog_enable(d, id, image);
    }
    const int dir = dialog_get_check(d, UIFS_DIRECTORY);
    for (int id : {UIFS_DIR_NAME, UIFS_DIR_BROWSE, UIFS_READ_P00, UIFS_WRITE_P00, UIFS_HIDE_CBM}) {
        dialog_enable(d, id, dir);
    }
    (void)unit;
}

const int disk_filters = UILIB_FILTER_ALL | UILIB_FILTER_ZIP | UILIB_FILTER_DISK;

int fs_handler(int unit, dialog_t *d, const dialog_event_t *e)
{
    // This setting stands for the whole page: if it does not exist, the controls are disabled once
    // at set-up and later events, OK included, do nothing.
    if (!uisettings_exists(unit_name("FileSystemDevice%d", unit).c_str())) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);
        }
        return 0;
    }
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        if (iec_bus_offered()) {
            dialog_set_check(d, UIFS_IEC, uisettings_int(unit_name("IECDevice%d", unit).c_str()));
        } else {
            dialog_enable(d, UIFS_IEC, 0);
        }
        const std::string image = attached_name(unit);
        const int kind = uisettings_int(unit_name("FileSystemDevice%d", unit).c_str());
        // Value 1 covers both directory and image, and the attached image decides between them: 1
        // with no image marks Directory, 1 with an image marks Disk image. Value 2 marks the real
        // device, anything else None.
        dialog_set_check(d, kind == 1 ? (image.empty() ? UIFS_DIRECTORY : UIFS_IMAGE)
                            : kind == 2 ? UIFS_REAL
                                        : UIFS_NONE,
                         1);
        dialog_set_text(d, UIFS_IMAGE_NAME, image.c_str());
        dialog_set_check(d, UIFS_READONLY, uisettings_int(unit_name("AttachDevice%dReadonly", unit).c_str()));
        dialog_set_text(d, UIFS_DIR_NAME, uisettings_text(unit_name("FSDevice%dDir", unit).c_str()).c_str());
        dialog_set_check(d, UIFS_READ_P00, uisettings_int(unit_name("FSDevice%dConvertP00", unit).c_str()));
        dialog_set_check(d, UIFS_WRITE_P00, uisettings_int(unit_name("FSDevice%dSaveP00", unit).c_str()));
        dialog_set_check(d, UIFS_HIDE_CBM, uisettings_int(unit_name("FSDevice%dHideCBMFiles", unit).c_str()));
        // Comes last because it reads the radio button and the IEC box set above.
        fs_enable(d, unit);
        break;
    }
    case DIALOG_EVENT_COMMAND:
        switch (e->control) {
        case UIFS_BROWSE:
        case UIFS_AUTOSTART: {
            // Both buttons open the same selector and fill the same field; Autostart also starts
            // the chosen image immediately, before OK.
            const bool autostart = e->control == UIFS_AUTOSTART;
            const std::string title = autostart ? uilib_text(413, "Autostart disk image")
                                                : uilib_text(205, "Attach disk image");
            // Null means nothing was chosen, and the field keeps its text. Otherwise the string
            // belongs to this code and is released with lib_free once the field and the autostart
            // have used it.
            char *path = ui_select_file_plain(state->owner, title.c_str(), disk_filters, UILIB_MODE_OPEN,
                                              UILIB_SELECTOR_STYLE_DISK);
            if (path != nullptr) {
                dialog_set_text(d, UIFS_IMAGE_NAME, path);
                if (autostart && autostart_autodetect(path, "*", 0, 0) < 0) {
                    ui_error("%s", uilib_text(173, "Cannot autostart specified file.").c_str());
                }
                lib_free(path);
            }
            break;
        }
        case UIFS_DIR_BROWSE: {
            const std::string folder = uiperipheral_choose_folder(
                state->owner, uilib_text(421, "Select file system directory").c_str());
            // An empty result stands for a cancelled choice, so the typed directory stays.
            if (!folder.empty()) {
                dialog_set_text(d, UIFS_DIR_NAME, folder.c_str());
            }
            break;
        }
        default:
            // Clicks on the radio buttons and the IEC box land here, and both can change which
            // rows are usable.
            fs_enable(d, unit);
            break;
        }
        break;
    case DIALOG_EVENT_OK: {
        if (dialog_get_check(d, UIFS_IMAGE)) {
            // Only a changed name is attached; an empty one attaches nothing and lets the
            // user leave.
            const std::string name = uisettings_control_text(d, UIFS_IMAGE_NAME, NAME_LENGTH);
            // The message does not stop OK: the rest of the page is stored, and an image already
            // attached stays attached.
            if (name.empty()) {
                ui_error("%s", uilib_text(TEXT_ENTER_FILENAME, "Please enter a filename.").c_str());
            } else if (name != attached_name(unit)
                       && file_system_attach_disk(static_cast<unsigned int>(unit), name.c_str()) < 0) {
                ui_error("%s", uilib_text(TEXT_CANNOT_ATTACH, "Cannot attach specified file").c_str());
                dialog_t *sheet = dialog_sheet_of(d);
                // Finds this page's index by comparing pointers and brings it to the front, so the
                // user sees the name that failed even when OK was pressed on another page. A
                // dialog outside a sheet skips the loop.
                for (int i = 0; sheet != nullptr && i < dialog_page_count(sheet); i++) {
                    if (dialog_page(sheet, i) == d) {
                        dialog_switch_page(sheet, i);
                    }
                }
                // Returns before any setting of this page is written.
                return -1;
            }
        } else if (dialog_get_check(d, UIFS_DIRECTORY) && !attached_name(unit).empty()) {
            // Directory and image share the value 1, so an image left attached would make the page
            // open with Disk image marked next time. The other two choices leave the image
            // attached.
            file_system_detach_disk(unit);
        }
        if (iec_bus_offered()) {
            resources_set_int(unit_name("IECDevice%d", unit).c_str(), dialog_get_check(d, UIFS_IEC));
        }
        // The reverse of the choice made at set-up: image or directory gives 1, the real device 2,
        // None 0.
        const int kind = dialog_get_check(d, UIFS_IMAGE) || dialog_get_check(d, UIFS_DIRECTORY) ? 1
                         : dialog_get_check(d, UIFS_REAL)                                       ? 2
                                                                                                : 0;
        resources_set_int(unit_name("FileSystemDevice%d", unit).c_str(), kind);
        resources_set_int(unit_name("FSDevice%dConvertP00", unit).c_str(), dialog_get_check(d, UIFS_READ_P00));
        resources_set_int(unit_name("FSDevice%dSaveP00", unit).c_str(), dialog_get_check(d, UIFS_WRITE_P00));
        resources_set_int(unit_name("FSDevice%dHideCBMFiles", unit).c_str(), dialog_get_check(d, UIFS_HIDE_CBM));
        resources_set_int(unit_name("AttachDevice%dReadonly", unit).c_str(), dialog_get_check(d, UIFS_READONLY));
        resources_set_string(unit_name("FSDevice%dDir", unit).c_str(),
                             uisettings_control_text(d, UIFS_DIR_NAME, NAME_LENGTH).c_str());
        break;
    }
    default:
        break;
    }
    return 0;
}

// Shared by the four drive pages; the unit reaches the common handler through the small wrappers
// below.
const dialog_control_t fs_controls[] = {
    {UIFS_IEC, DIALOG_CHECKBOX, 0, "&Use IEC Device", 10, 10, 200, 16, 0, 0},
    {UIFS_IMAGE, DIALOG_RADIO, 0, "Disk &image", 10, 38, 130, 16, 1, 0},
    {UIFS_IMAGE_NAME, DIALOG_EDIT, 0, nullptr, 30, 60, 330, 20, 0, 0},
    {UIFS_BROWSE, DIALOG_BUTTON, 0, "&Browse...", 30, 86, 100, 20, 0, 0},
    {UIFS_AUTOSTART, DIALOG_BUTTON, 0, "&Autostart", 140, 86, 100, 20, 0, 0},
    {UIFS_READONLY, DIALOG_CHECKBOX, 0, "Attach read only", 250, 88, 150, 16, 0, 0},
    {UIFS_DIRECTORY, DIALOG_RADIO, 0, "&Directory", 10, 118, 130, 16, 1, 0},
    {UIFS_DIR_NAME, DIALOG_EDIT, 0, nullptr, 30, 140, 330, 20, 0, 0},
    {UIFS_DIR_BROWSE, DIALOG_BUTTON, 0, "Bro&wse...", 30, 166, 100, 20, 0, 0},
    {UIFS_READ_P00, DIALOG_CHECKBOX, 0, "&Read P00 files", 30, 194, 170, 16, 0, 0},
    {UIFS_WRITE_P00, DIALOG_CHECKBOX, 0, "&Write P00 files", 210, 194, 170, 16, 0, 0},
    {UIFS_HIDE_CBM, DIALOG_CHECKBOX, 0, "&Hide non-P00 files", 30, 216, 200, 16, 0, 0},
    {UIFS_REAL, DIALOG_RADIO, 0, "Rea&l IEC device", 10, 246, 160, 16, 1, 0},
    {UIFS_NONE, DIALOG_RADIO, 0, "&None", 200, 246, 100, 16, 1, 0},
};
const int fs_control_count = static_cast<int>(sizeof fs_controls / sizeof fs_controls[0]);

// Each wrapper fixes the unit number, which fs_handler puts into the setting names and passes to
// the attach and detach calls.
int fs8_handler(dialog_t *d, const dialog_event_t *e) { return fs_handler(8, d, e); }
int fs9_handler(dialog_t *d, const dialog_event_t *e) { return fs_handler(9, d, e); }
int fs10_handler(dialog_t *d, const dialog_event_t *e) { return fs_handler(10, d, e); }
int fs11_handler(dialog_t *d, const dialog_event_t *e) { return fs_handler(11, d, e); }

const dialog_template_t fs8_page = {UIFS_PAGE, 453, "Drive 8", 400, 270, fs_controls, fs_control_count, fs8_handler};
const dialog_template_t fs9_page = {UIFS_PAGE, 461, "Drive 9", 400, 270, fs_controls, fs_control_count, fs9_handler};
const dialog_template_t fs10_page = {UIFS_PAGE, 469, "Drive 10", 400, 270, fs_controls, fs_control_count,
                                     fs10_handler};
const dialog_template_t fs11_page = {UIFS_PAGE, 477, "Drive 11", 400, 270, fs_controls, fs_control_count,
                                     fs11_handler};

// This machine has the userport printer, so its page is always there.
const dialog_template_t *const peripheral_pages[] = {&printer_userport_page, &printer4_page, &printer5_page,
                                                     &fs8_page, &fs9_page, &fs10_page, &fs11_page};
// The 7 is the length of peripheral_pages and must change with it.
const dialog_sheet_t peripheral_sheet = {UIPERIPHERAL_SHEET, 485, "Peripheral Settings", peripheral_pages, 7};
// An index into peripheral_pages, where the three printer pages come first; 3 is "Drive 8". It has
// to be adjusted if a page is added before the drives.
const int FIRST_DRIVE_PAGE = 3;

// ---- The folder chooser --------------------------------------------------------------------------

const dialog_control_t folder_controls[] = {
    {UIFS_USE_FOLDER, DIALOG_BUTTON, 0, "Use this folder", 0, 0, 160, 20, 0, 0},
};

// Puts the folder now shown in the selector into the request before closing with OK, so the caller
// finds it in request.path just like a chosen file.
int folder_hook_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *request)
{
    if (e->kind == DIALOG_EVENT_COMMAND && e->control == UIFS_USE_FOLDER) {
        request->path = uilib_selector_folder(d);
        dialog_end(d, DIALOG_ID_OK);
    }
    return 0;
}

const ui_file_hook_t folder_hook = {UIFS_FOLDER_HOOK, folder_controls, 1, folder_hook_handler, 0};

} // namespace

// Borrows the file selector to choose a folder. The user can press the added button or pick a
// file, in which case the file's folder is taken. The result is empty on cancel.
std::string uiperipheral_choose_folder(host_window_t *, const char *title)
{
    ui_file_request_t request;
    request.title = title;
    request.mode = UILIB_MODE_SAVE;
    request.filters = {{0, 997, "All files (*.*)", "*.*"}};
    request.hook = &folder_hook;
    if (!ui_file_request_run(&request)) {
        return "";
    }
    namespace fs = std::filesystem;
    // With an error code is_directory does not throw; a path that cannot be examined counts as no
    // directory and its parent is used. "/disks/games/a.d64" gives "/disks/games", while a
    // directory is kept whole. A bare file name has no parent and gives an empty string.
    std::error_code ec;
    std::string folder = fs::is_directory(request.path, ec) ? request.path
                                                            : fs::path(request.path).parent_path().string();
    // Trailing slashes are removed, so "/disks/" becomes "/disks". The size test keeps the root
    // "/" from being emptied, which callers would take for a cancel.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

void uiperipheral_settings(host_window_t *owner)
{
    // Lives on the stack, which is enough because the sheet is run within this call.
    peripheral_state_t s;
    s.owner = owner;
    for (int i = 0; i < 3; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "PrinterTextDevice%d", i + 1);
        // Cut to the same limit that applies when a page reads its fields back.
        s.file_names[i] = uisettings_text(name).substr(0, NAME_LENGTH);
    }
    // Must be set before the sheet runs, as entering a printer page and browsing on a drive page
    // both read it.
    state = &s;
    uisettings_run_sheet(owner, &peripheral_sheet, FIRST_DRIVE_PAGE, nullptr);
    // Cleared so that no pointer to the dead local remains.
    state = nullptr;
}

void uiperipheral_formfeed(int printer)
{
    // The number is passed on as printer_formfeed's slot and not as a device number: 0 is printer
    // 4, 1 is printer 5 and 2 the userport printer. It must not be negative, since the cast would
    // turn that into a huge slot.
    printer_formfeed(static_cast<unsigned int>(printer));
}
