// The "Drive Settings" sheet: a page per unit 8 to 11 for its true drive: the type, the image
// extension policy, the idle method, the parallel cable and the RAM expansions. Every click
// takes effect at once; the page has nothing to confirm.
#include "ui/uisettings.h"

#include <cstdio>
#include <string>

#include "drive/drive.h"
#include "framework/resources.h"

// Runs one settings page for four drive units, with a single control table and handler shared by
// all of them. Thin per-unit handlers add the unit number, from which the setting names are built.
// Opening a page reads the stored settings into the buttons; a click looks its control up in the
// tables and writes the matching setting straight away. Which options are enabled follows from the
// type button checked on the page, not from the stored type, so the buttons must be set before the
// enabling is worked out.
const uidrive_type_button_t uidrive_type_buttons[13] = {
    {117, 1541}, {118, 1542}, {120, 1570}, {121, 1571}, {123, 1581}, {124, 2031}, {125, 2040},
    {126, 3040}, {127, 4040}, {128, 1001}, {129, 8050}, {130, 8250}, {UIDRIVE_TYPE_NONE, 0},
};

namespace {

// Builds a setting name from a format with one %d: "Drive%dType" and unit 8 give "Drive8Type". The
// result is cut at 63 characters, so longer names need a larger buffer.
std::string unit_name(const char *format, int unit)
{
    char name[64];
    std::snprintf(name, sizeof name, format, unit);
    return name;
}

// Each row ties a checkbox to the end of its setting name and to the test that says whether a
// drive type supports it. The suffix is appended to "Drive8" and the like, giving "Drive8RAM2000".
// A further expansion needs a row here and a control in drive_controls; the loops pick it up.
const struct {
    int control;
    const char *suffix;
    int (*check)(unsigned int type);
} expansions[] = {
    {UIDRIVE_PARALLEL, "ParallelCable", drive_check_parallel_cable},
    {UIDRIVE_RAM2000, "RAM2000", drive_check_expansion2000},
    {UIDRIVE_RAM2000 + 1, "RAM4000", drive_check_expansion4000},
    {UIDRIVE_RAM2000 + 2, "RAM6000", drive_check_expansion6000},
    {UIDRIVE_RAM2000 + 3, "RAM8000", drive_check_expansion8000},
    {UIDRIVE_RAM2000 + 4, "RAMA000", drive_check_expansiona000},
};

// The value is what gets stored in the setting, so it must not be renumbered with the order of the
// buttons.
const struct {
    int control;
    int value;
} extend_buttons[] = {{UIDRIVE_EXTEND_NEVER, 0}, {UIDRIVE_EXTEND_ASK, 1}, {UIDRIVE_EXTEND_ACCESS, 2}},
  idle_buttons[] = {{UIDRIVE_IDLE_NONE, 0}, {UIDRIVE_IDLE_SKIP, 1}, {UIDRIVE_IDLE_TRAP, 2}};

// Returns the first checked type in table order. None stands last with type 0, the same result as
// when no button is checked, so callers need no separate case for either.
unsigned int checked_type(const dialog_t *d)
{
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        if (dialog_get_check(d, b.control)) {
            return b.type;
        }
    }
    return 0;
}

// Passes the checked type to the drive code's own tests and greys out what it does not support. It
// changes only the enabled state: check marks and stored settings stay, so a choice shows again
// when the user returns to a type that supports it.
void enable_by_type(dialog_t *d)
{
    const unsigned int type = checked_type(d);
    for (const auto &b : extend_buttons) {
        dialog_enable(d, b.control, drive_check_extend_policy(type));
    }
    for (const auto &b : idle_buttons) {
        dialog_enable(d, b.control, drive_check_idle_method(type));
    }
    for (const auto &x : expansions) {
        dialog_enable(d, x.control, x.check(type));
    }
}

void init_page(int unit, dialog_t *d)
{
    // A type can be chosen only with true drive emulation on and the unit's IECDevice setting at
    // 0. Otherwise all the type buttons are disabled and None is shown, while the stored type is
    // left untouched.
    const int may_choose = uisettings_int("DriveTrueEmulation") == 1
                           && uisettings_int(unit_name("IECDevice%d", unit).c_str()) == 0;
    const unsigned int type = static_cast<unsigned int>(uisettings_int(unit_name("Drive%dType", unit).c_str()));
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        // The drive code counts units from 0, so unit 8 is passed as 0 and unit 11 as 3. Type 0
        // skips the test because None is no drive type to be checked.
        const int allowed = b.type == 0 || drive_check_type(b.type, static_cast<unsigned int>(unit - 8));
        dialog_enable(d, b.control, may_choose && allowed);
    }
    // None is checked first as the fallback, and a matching type then takes over. If the stored
    // type has no button, or no type may be chosen, None stays and the options below are enabled
    // for type 0.
    dialog_set_check(d, UIDRIVE_TYPE_NONE, 1);
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        if (may_choose && b.type == type) {
            dialog_set_check(d, b.control, 1);
        }
    }
    // A stored value that matches no row leaves this group without a check from here; nothing is
    // corrected or written back.
    const int extend = uisettings_int(unit_name("Drive%dExtendImagePolicy", unit).c_str());
    for (const auto &b : extend_buttons) {
        if (b.value == extend) {
            dialog_set_check(d, b.control, 1);
        }
    }
    const int idle = uisettings_int(unit_name("Drive%dIdleMethod", unit).c_str());
    for (const auto &b : idle_buttons) {
        if (b.value == idle) {
            dialog_set_check(d, b.control, 1);
        }
    }
    for (const auto &x : expansions) {
        dialog_set_check(d, x.control, uisettings_int(unit_name("Drive%d", unit).append(x.suffix).c_str()));
    }
    // This comes last because it reads the type button checked above. Called earlier, it would
    // judge the options by whatever was checked before.
    enable_by_type(d);
}

// Searches the tables in turn for the control and stops at the first match, so an id may appear in
// only one of them. A control found in none, such as a group heading, has no effect.
void clicked(int unit, dialog_t *d, int control)
{
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        if (b.control == control) {
            resources_set_int(unit_name("Drive%dType", unit).c_str(), static_cast<int>(b.type));
            // Another type may support other options, so they are enabled afresh. The other groups
            // return without this, as their choice does not affect what is available.
            enable_by_type(d);
            return;
        }
    }
    for (const auto &b : extend_buttons) {
        if (b.control == control) {
            resources_set_int(unit_name("Drive%dExtendImagePolicy", unit).c_str(), b.value);
            return;
        }
    }
    for (const auto &b : idle_buttons) {
        if (b.control == control) {
            resources_set_int(unit_name("Drive%dIdleMethod", unit).c_str(), b.value);
            return;
        }
    }
    // The box says what the setting becomes (toggling could drift from what is shown).
    for (const auto &x : expansions) {
        if (x.control == control) {
            resources_set_int(unit_name("Drive%d", unit).append(x.suffix).c_str(), dialog_get_check(d, control));
            return;
        }
    }
}

int drive_handler(int unit, dialog_t *d, const dialog_event_t *e)
{
    // Tested on every event, not just at the start, so that a page without its settings also
    // ignores clicks and never writes a setting that does not exist.
    if (!uisettings_exists("DriveTrueEmulation") || !uisettings_exists(unit_name("Drive%dType", unit).c_str())) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);   // no true drives in this build
        }
        return 0;
    }
    if (e->kind == DIALOG_EVENT_INIT) {
        init_page(unit, d);
    } else if (e->kind == DIALOG_EVENT_COMMAND) {
        clicked(unit, d, e->control);
    }
    return 0;
}

// The literal ids of the type buttons must match those in uidrive_type_buttons, through which they
// are found. The number next to last in a radio row separates the three sets: 1 for types, 2 for
// extending and 3 for idling. All four pages use this table, so nothing in it may depend on the
// unit.
const dialog_control_t drive_controls[] = {
    {0, DIALOG_GROUP, 0, "Drive type", 10, 10, 150, 14, 0, 0},
    {117, DIALOG_RADIO, 0, "1&541", 20, 30, 130, 16, 1, 0},
    {118, DIALOG_RADIO, 0, "1541-&II", 20, 48, 130, 16, 1, 0},
    {120, DIALOG_RADIO, 0, "1570", 20, 66, 130, 16, 1, 0},
    {121, DIALOG_RADIO, 0, "15&71", 20, 84, 130, 16, 1, 0},
    {123, DIALOG_RADIO, 0, "&1581", 20, 102, 130, 16, 1, 0},
    {124, DIALOG_RADIO, 0, "20&31", 20, 120, 130, 16, 1, 0},
    {125, DIALOG_RADIO, 0, "20&40", 20, 138, 130, 16, 1, 0},
    {126, DIALOG_RADIO, 0, "30&40", 20, 156, 130, 16, 1, 0},
    {127, DIALOG_RADIO, 0, "40&40", 20, 174, 130, 16, 1, 0},
    {128, DIALOG_RADIO, 0, "1&001", 20, 192, 130, 16, 1, 0},
    {129, DIALOG_RADIO, 0, "&8050", 20, 210, 130, 16, 1, 0},
    {130, DIALOG_RADIO, 0, "8&250", 20, 228, 130, 16, 1, 0},
    {131, DIALOG_RADIO, 0, "&None", 20, 246, 130, 16, 1, 0},
    {0, DIALOG_GROUP, 0, "When writing to a disk image", 170, 10, 220, 14, 0, 0},
    {UIDRIVE_EXTEND_NEVER, DIALOG_RADIO, 0, "Never extend", 180, 30, 200, 16, 2, 0},
    {UIDRIVE_EXTEND_ASK, DIALOG_RADIO, 0, "Ask on extend", 180, 48, 200, 16, 2, 0},
    {UIDRIVE_EXTEND_ACCESS, DIALOG_RADIO, 0, "Extend on access", 180, 66, 200, 16, 2, 0},
    {0, DIALOG_GROUP, 0, "Idle method", 170, 92, 220, 14, 0, 0},
    {UIDRIVE_IDLE_NONE, DIALOG_RADIO, 0, "None", 180, 112, 200, 16, 3, 0},
    {UIDRIVE_IDLE_SKIP, DIALOG_RADIO, 0, "Skip cycles", 180, 130, 200, 16, 3, 0},
    {UIDRIVE_IDLE_TRAP, DIALOG_RADIO, 0, "Trap idle", 180, 148, 200, 16, 3, 0},
    {UIDRIVE_PARALLEL, DIALOG_CHECKBOX, 0, "&Parallel cable", 180, 174, 200, 16, 0, 0},
    {0, DIALOG_GROUP, 0, "RAM expansion", 170, 198, 220, 14, 0, 0},
    {UIDRIVE_RAM2000, DIALOG_CHECKBOX, 0, "$2000-$3FFF", 180, 218, 100, 16, 0, 0},
    {UIDRIVE_RAM2000 + 1, DIALOG_CHECKBOX, 0, "$4000-$5FFF", 290, 218, 100, 16, 0, 0},
    {UIDRIVE_RAM2000 + 2, DIALOG_CHECKBOX, 0, "$6000-$7FFF", 180, 236, 100, 16, 0, 0},
    {UIDRIVE_RAM2000 + 3, DIALOG_CHECKBOX, 0, "$8000-$9FFF", 290, 236, 100, 16, 0, 0},
    {UIDRIVE_RAM2000 + 4, DIALOG_CHECKBOX, 0, "$A000-$BFFF", 180, 254, 100, 16, 0, 0},
};
const int drive_control_count = static_cast<int>(sizeof drive_controls / sizeof drive_controls[0]);

// A template's handler receives no unit number, so each page needs its own function to supply it.
int drive8_handler(dialog_t *d, const dialog_event_t *e) { return drive_handler(8, d, e); }
int drive9_handler(dialog_t *d, const dialog_event_t *e) { return drive_handler(9, d, e); }
int drive10_handler(dialog_t *d, const dialog_event_t *e) { return drive_handler(10, d, e); }
int drive11_handler(dialog_t *d, const dialog_event_t *e) { return drive_handler(11, d, e); }

// The four templates share size and controls and differ only in text number, title and handler.
const dialog_template_t drive8_page = {UIDRIVE_PAGE, 453, "Drive 8", 400, 280, drive_controls, drive_control_count,
                                       drive8_handler};
const dialog_template_t drive9_page = {UIDRIVE_PAGE, 461, "Drive 9", 400, 280, drive_controls, drive_control_count,
                                       drive9_handler};
const dialog_template_t drive10_page = {UIDRIVE_PAGE, 469, "Drive 10", 400, 280, drive_controls,
                                        drive_control_count, drive10_handler};
const dialog_template_t drive11_page = {UIDRIVE_PAGE, 477, "Drive 11", 400, 280, drive_controls,
                                        drive_control_count, drive11_handler};
const dialog_template_t *const drive_pages[] = {&drive8_page, &drive9_page, &drive10_page, &drive11_page};
// The 4 is the length of drive_pages and must change with it.
const dialog_sheet_t drive_sheet = {UIDRIVE_SHEET, 797, "Drive Settings", drive_pages, 4};

} // namespace

void uidrive_settings(host_window_t *owner)
{
    uisettings_run_sheet(owner, &drive_sheet, 0, nullptr);
}
