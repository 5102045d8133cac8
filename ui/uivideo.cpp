// The "Video settings" sheet (the fullscreen page, the VIC-II palette page and the colour
// page) and the "VIC-II Settings" dialog. Numbers are shown as thousandths of their settings
// with three decimals and read back rounded half up; text that is no number, or a number out
// of the field's range, is refused with a message and keeps the sheet open.
#include "ui/uisettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "system/host.h"
#include "ui/fullscreen.h"
#include "ui/lang.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace {

// Limits the text read from a number field, and also the palette name that the palette page keeps.
const size_t NUMBER_LENGTH = 99;

// The divisor is a double, so the fraction survives: 1500 becomes "1.500". Three decimals show
// each thousandth, so an untouched field reads back as the same number: 1234 gives "1.234", and
// 1234 again. The parser's strtod uses the same locale, so both agree on the decimal sign.
std::string thousandths_text(const char *name)
{
    // The longest text, for the smallest int, is "-2147483.648", which leaves ample room.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", uisettings_int(name) / 1000.0);
    return text;
}

// One row ties an edit field to its setting and to the name used in the error message. The lower
// limit is not in the row, because read_numbers uses 0 for all fields.
struct number_field_t {
    int control;
    const char *setting;
    const char *label;
    // In the units shown to the user, not in thousandths: 2.0 allows stored values up to 2000.
    double high;
};

// Reads the fields; the first one refused names itself in a message and nothing is set.
int read_numbers(const dialog_t *d, const number_field_t *fields, int count, int *values)
{
    // Each result goes to the index of its field, so callers need an array of at least count
    // numbers. After a refusal only the entries before the refused field hold new values.
    for (int i = 0; i < count; i++) {
        const std::string text = uisettings_control_text(d, fields[i].control, NUMBER_LENGTH);
        if (uivideo_parse_thousandths(text.c_str(), 0.0, fields[i].high, &values[i]) < 0) {
            char high[32];
            // The %g format drops the empty decimals, so a limit of 2.0 reads as "from 0 to 2".
            std::snprintf(high, sizeof high, "%g", fields[i].high);
            ui_error("%s: \"%s\" %s %s.", lang_text(fields[i].label), text.c_str(), lang_text("is not a number from 0 to"),
                     high);
            return -1;
        }
    }
    return 0;
}

// Brings the page with the refused field to the front, since OK may have been given while another
// page was showing. The page finds its own index by comparing pointers; a dialog that is in no
// sheet is left alone.
void keep_open_on(dialog_t *d)
{
    dialog_t *sheet = dialog_sheet_of(d);
    for (int i = 0; sheet != nullptr && i < dialog_page_count(sheet); i++) {
        if (dialog_page(sheet, i) == d) {
            dialog_switch_page(sheet, i);
        }
    }
}

// ---- "Colors" --------------------------------------------------------------------------------

const number_field_t color_fields[] = {
    {UIVIDEO_SATURATION, "ColorSaturation", "Saturation", 2.0},
    {UIVIDEO_CONTRAST, "ColorContrast", "Contrast", 2.0},
    {UIVIDEO_BRIGHTNESS, "ColorBrightness", "Brightness", 2.0},
};

// The results matter only at OK: -1 refuses it, 0 lets it pass.
int colors_handler(dialog_t *d, const dialog_event_t *e)
{
    // ColorSaturation stands for all three settings. Without it the page is greyed out at INIT,
    // and the later events return 0 so that a page without a function cannot block OK for the
    // whole sheet.
    if (!uisettings_exists("ColorSaturation")) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);
        }
        return 0;
    }
    if (e->kind == DIALOG_EVENT_INIT) {
        for (const number_field_t &f : color_fields) {
            dialog_set_text(d, f.control, thousandths_text(f.setting).c_str());
        }
    } else if (e->kind == DIALOG_EVENT_OK) {
        int values[3];
        // All three fields are parsed before the first setting is written, so a bad brightness
        // does not leave a new saturation behind.
        if (read_numbers(d, color_fields, 3, values) < 0) {
            keep_open_on(d);
            return -1;
        }
        for (int i = 0; i < 3; i++) {
            resources_set_int(color_fields[i].setting, values[i]);
        }
    }
    return 0;
}

const dialog_control_t colors_controls[] = {
    {0, DIALOG_LABEL, 0, "Saturation", 10, 12, 110, 14, 0, 0},
    {UIVIDEO_SATURATION, DIALOG_EDIT, 0, nullptr, 130, 10, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..2)", 220, 12, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Contrast", 10, 42, 110, 14, 0, 0},
    {UIVIDEO_CONTRAST, DIALOG_EDIT, 0, nullptr, 130, 40, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..2)", 220, 42, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Brightness", 10, 72, 110, 14, 0, 0},
    {UIVIDEO_BRIGHTNESS, DIALOG_EDIT, 0, nullptr, 130, 70, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..2)", 220, 72, 60, 14, 0, 0},
};

const dialog_template_t colors_page = {
    UIVIDEO_COLORS_PAGE, 645, "Colors", 300, 100, colors_controls,
    static_cast<int>(sizeof colors_controls / sizeof colors_controls[0]), colors_handler,
};

// ---- "VICII Palette" ----------------------------------------------------------------------------

// The VIC-II's row of the video chip table.
const char *const vicii_palettes[] = {"default", "c64hq", "c64s", "ccs64", "frodo", "godot", "pc64", "kelp"};
const char *const PALETTE_FILE_SETTING = "VICIIPaletteFile";
const char *const EXTERNAL_PALETTE_SETTING = "VICIIExternalPalette";

// What the page keeps while it is open: the palette file name typed or chosen, if any, and
// the external-palette box.
struct palette_page_state_t {
    // Set only when a name was chosen in the page. OK then loads a palette file only if the person
    // picked one, not on each confirmation.
    bool has_name = false;
    std::string name;
    // Held as 0 or 1, in the form the check box, the enable calls and the setting take.
    int external = 0;
};
// Lives outside the dialog because the handler gets nothing but the dialog and the event. It is
// shared by all runs, so INIT has to reset it.
palette_page_state_t palette_state;

// The order is fixed: the OK case takes gamma, shade and blur from positions 0, 1 and 2 of the
// numbers read.
const number_field_t palette_fields[] = {
    {UIVIDEO_GAMMA, "ColorGamma", "Gamma", 2.0},
    {UIVIDEO_PAL_SHADE, "PALScanLineShade", "PAL Shade", 1.0},
    {UIVIDEO_PAL_BLUR, "PALBlur", "PAL Blur", 1.0},
};

// The kept state leads and the controls follow it. Call this after each change of
// palette_state.external, or the box and the two controls below it show the old state.
void palette_enable(dialog_t *d)
{
    dialog_set_check(d, UIVIDEO_EXTERNAL, palette_state.external);
    dialog_enable(d, UIVIDEO_PALETTE, palette_state.external);
    dialog_enable(d, UIVIDEO_PALETTE_BROWSE, palette_state.external);
}

// The palette list shows the name; a name not among the chip's is added to it.
void show_palette_name(dialog_t *d, const std::string &name)
{
    int index = dialog_list_find_text(d, UIVIDEO_PALETTE, name.c_str());
    // An added name gets the value -1, because it has no position in the chip's table. An empty
    // name adds no entry.
    if (index < 0 && !name.empty()) {
        index = dialog_list_add(d, UIVIDEO_PALETTE, name.c_str(), -1);
    }
    dialog_list_select(d, UIVIDEO_PALETTE, index);
}

// Choosing a palette implies using it, so the external box is switched on as well. Nothing reaches
// the settings before OK.
void keep_palette_name(dialog_t *d, const std::string &name)
{
    palette_state.has_name = true;
    palette_state.name = name.substr(0, NUMBER_LENGTH);
    palette_state.external = 1;
    palette_enable(d);
}

// Changes made while the page is open collect in palette_state and in the controls; the settings
// are written only at OK.
int palette_handler(dialog_t *d, const dialog_event_t *e)
{
    if (!uisettings_exists(PALETTE_FILE_SETTING) || !uisettings_exists("ColorGamma")) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);
        }
        return 0;
    }
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        // Drops what an earlier run left behind, such as a name that was chosen and then
        // cancelled.
        palette_state = palette_page_state_t();
        palette_state.external = uisettings_int(EXTERNAL_PALETTE_SETTING);
        dialog_set_text(d, UIVIDEO_GAMMA, thousandths_text("ColorGamma").c_str());
        // No setting belongs to the phase; the field is there to be seen only.
        dialog_set_text(d, UIVIDEO_PHASE, lang_text("N/A"));
        dialog_enable(d, UIVIDEO_PHASE, 0);
        dialog_set_text(d, UIVIDEO_PAL_SHADE, thousandths_text("PALScanLineShade").c_str());
        dialog_set_text(d, UIVIDEO_PAL_BLUR, thousandths_text("PALBlur").c_str());
        dialog_list_add(d, UIVIDEO_PAL_MODE, lang_text("Fast PAL"), 0);
        dialog_list_add(d, UIVIDEO_PAL_MODE, lang_text("PAL Emulation"), 1);
        uisettings_select_value(d, UIVIDEO_PAL_MODE, uisettings_int("PALMode"));
        // The built-in names must be in the list before the stored name is shown. Otherwise
        // "default", for instance, would not be found and would be added a second time.
        for (int i = 0; i < 8; i++) {
            dialog_list_add(d, UIVIDEO_PALETTE, vicii_palettes[i], i);
        }
        show_palette_name(d, uisettings_text(PALETTE_FILE_SETTING));
        dialog_enable(d, UIVIDEO_EXTERNAL, uisettings_exists(EXTERNAL_PALETTE_SETTING));
        palette_enable(d);
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == UIVIDEO_EXTERNAL) {
            // The kept value is flipped rather than read from the box, and palette_enable then
            // sets the box from it, so the two agree afterwards.
            palette_state.external = !palette_state.external;
            palette_enable(d);
        } else if (e->control == UIVIDEO_PALETTE && e->notify == DIALOG_NOTIFY_SELECTED) {
            const int index = dialog_list_selection(d, UIVIDEO_PALETTE);
            keep_palette_name(d, index >= 0 ? dialog_list_text(d, UIVIDEO_PALETTE, index) : "");
        } else if (e->control == UIVIDEO_PALETTE_BROWSE) {
            // The path belongs to this code once it is returned, and is null if no file was
            // chosen. Both calls below work on std::string copies, so it can be freed right after
            // them.
            char *path = ui_select_file_plain(nullptr, uilib_text(629, "Load KELP palette file").c_str(),
                                              UILIB_FILTER_ALL | UILIB_FILTER_PALETTE, UILIB_MODE_OPEN,
                                              UILIB_SELECTOR_STYLE_DEFAULT);
            if (path != nullptr) {
                show_palette_name(d, path);
                keep_palette_name(d, path);
                lib_free(path);
            }
        }
        break;
    case DIALOG_EVENT_OK: {
        int values[3];
        // Comes before any write, so a refused number leaves all settings of this page as they
        // were.
        if (read_numbers(d, palette_fields, 3, values) < 0) {
            keep_open_on(d);
            return -1;
        }
        resources_set_int("ColorGamma", values[0]);
        resources_set_int(EXTERNAL_PALETTE_SETTING, palette_state.external);
        resources_set_int("PALScanLineShade", values[1]);
        resources_set_int("PALBlur", values[2]);
        // The modes were added in the order of their values, so the index serves as the value: 0
        // is "Fast PAL", 1 is "PAL Emulation".
        const int mode = dialog_list_selection(d, UIVIDEO_PAL_MODE);
        if (mode >= 0) {
            resources_set_int("PALMode", mode);
        }
        if (palette_state.has_name) {
            // If the file is refused, has_name stays set, so the next OK tries the name again, or
            // another one chosen in the meantime.
            if (resources_set_string(PALETTE_FILE_SETTING, palette_state.name.c_str()) < 0) {
                ui_error("%s", uilib_text(621, "Could not load palette file.").c_str());
                keep_open_on(d);
                return -1;
            }
            // If another page refuses the OK after this one, the sheet stays open and OK comes
            // again; the file is then not set a second time.
            palette_state.has_name = false;
        }
        // Written once more after the palette file, so that the state of the box is what holds in
        // the end.
        resources_set_int(EXTERNAL_PALETTE_SETTING, palette_state.external);
        break;
    }
    default:
        break;
    }
    return 0;
}

const dialog_control_t palette_controls[] = {
    {0, DIALOG_LABEL, 0, "Gamma", 10, 12, 90, 14, 0, 0},
    {UIVIDEO_GAMMA, DIALOG_EDIT, 0, nullptr, 110, 10, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..2)", 200, 12, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Phase", 10, 42, 90, 14, 0, 0},
    {UIVIDEO_PHASE, DIALOG_EDIT, 0, nullptr, 110, 40, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..2)", 200, 42, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "PAL Shade", 10, 72, 90, 14, 0, 0},
    {UIVIDEO_PAL_SHADE, DIALOG_EDIT, 0, nullptr, 110, 70, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..1)", 200, 72, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "PAL Blur", 10, 102, 90, 14, 0, 0},
    {UIVIDEO_PAL_BLUR, DIALOG_EDIT, 0, nullptr, 110, 100, 80, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "(0..1)", 200, 102, 60, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "PAL Mode", 10, 132, 90, 14, 0, 0},
    {UIVIDEO_PAL_MODE, DIALOG_COMBO, 0, nullptr, 110, 130, 150, 20, 0, 0},
    {UIVIDEO_EXTERNAL, DIALOG_CHECKBOX, 0, "External Palette:", 10, 166, 160, 16, 0, 0},
    {UIVIDEO_PALETTE, DIALOG_COMBO, 0, nullptr, 30, 188, 230, 20, 0, 0},
    {UIVIDEO_PALETTE_BROWSE, DIALOG_BUTTON, 0, "&Browse...", 270, 188, 100, 20, 0, 0},
};

const dialog_template_t palette_page = {
    UIVIDEO_PALETTE_PAGE, 0, "VICII Palette", 380, 215, palette_controls,
    static_cast<int>(sizeof palette_controls / sizeof palette_controls[0]), palette_handler,
};

const dialog_template_t *const video_pages[] = {&fullscreen_page, &palette_page, &colors_page};
// The page count is a literal and must match the array above; the first page is defined in the
// fullscreen code.
const dialog_sheet_t video_sheet = {UIVIDEO_SHEET, 653, "Video settings", video_pages, 3};

// ---- The VIC-II dialog -----------------------------------------------------------------------------

const ui_control_text_t vicii_texts[] = {
    {0, 1651, -1},         {157, 1652, 0}, {UIVICII_NORMAL, 1653, 0}, {UIVICII_FULL, 1654, 0},
    {UIVICII_DEBUG, 1655, 0}, {158, 1656, 0}, {UIVICII_SS_COLL, 1657, 0}, {UIVICII_SB_COLL, 1658, 0},
    {UIVICII_NEW_LUM, 1659, 0}, {DIALOG_ID_OK, 2, 0}, {DIALOG_ID_CANCEL, 3, 0}, {0, 0, 0},
};

// Hands the window to vicii_handler, which gets only the dialog and the event. It is set just for
// the time the dialog runs.
host_window_t *vicii_owner = nullptr;

// A window the person has given a size of its own (the client area is not the picture and
// the status bar alone): the settings that change the picture's size do not take it away.
// The window only grows where the new picture would not fit.
struct kept_size_t {
    // Null means that there is no size to keep, and keep_size then does nothing.
    host_window_t *window = nullptr;
    int width = 0, height = 0;
};

// The client size is compared with the picture's slot plus the status bar. With a slot of 400 by
// 300 and a bar of 20, a client area of 400 by 320 is the normal size and is not kept, while 800
// by 600 is. One differing dimension is enough.
kept_size_t size_to_keep(host_window_t *window)
{
    kept_size_t kept;
    int width = 0, height = 0, slot_width = 0, slot_height = 0;
    // The null test has to come first, as the later calls use the window. In fullscreen the client
    // area says nothing about a size chosen by hand.
    if (window == nullptr || fullscreen_is_active() || host_window_client_size(window, &width, &height) < 0
        || ui_window_slot_size(window, &slot_width, &slot_height) < 0) {
        return kept;
    }
    // A window without a status bar must not have its height counted, or its normal size would
    // look like one of its own.
    const int bar = statusbar_of(window) != nullptr ? statusbar_height() : 0;
    if (width != slot_width || height != slot_height + bar) {
        kept = {window, width, height};
    }
    return kept;
}

// To be called after the picture's size has changed. Each dimension takes the larger of old and
// new: with 800 by 600 kept, a new 420 by 320 goes back to 800 by 600, and a new 900 by 320
// becomes 900 by 600.
void keep_size(const kept_size_t &kept)
{
    int width = 0, height = 0;
    if (kept.window == nullptr || fullscreen_is_active() || host_window_client_size(kept.window, &width, &height) < 0) {
        return;
    }
    const int keep_width = std::max(width, kept.width), keep_height = std::max(height, kept.height);
    // A window that is large enough already is not resized. After a resize the status bar has to
    // be fitted to the new client area.
    if (keep_width != width || keep_height != height) {
        host_window_resize(kept.window, keep_width, keep_height);
        statusbar_resize(kept.window);
    }
}

// All settings are written at OK only; the border mode needs extra care because it can change the
// size of the window.
int vicii_handler(dialog_t *d, const dialog_event_t *e)
{
    if (e->kind == DIALOG_EVENT_INIT) {
        ui_set_dialog_texts(d, vicii_texts);
        const int mode = uisettings_int("VICIIBorderMode");
        // Modes other than 1 and 2 show as Normal, so OK stores 0 for them.
        dialog_set_check(d, mode == 1 ? UIVICII_FULL : mode == 2 ? UIVICII_DEBUG : UIVICII_NORMAL, 1);
        dialog_set_check(d, UIVICII_SS_COLL, uisettings_int("VICIICheckSsColl"));
        dialog_set_check(d, UIVICII_SB_COLL, uisettings_int("VICIICheckSbColl"));
        dialog_set_check(d, UIVICII_NEW_LUM, uisettings_int("VICIINewLuminances"));
    } else if (e->kind == DIALOG_EVENT_OK) {
        // The size must be taken before the border mode is set, because afterwards the window may
        // already have its new size.
        const kept_size_t kept = size_to_keep(vicii_owner);
        // The same numbers as at INIT: 2 for Debug, 1 for Full, and 0 if neither button is marked.
        resources_set_int("VICIIBorderMode", dialog_get_check(d, UIVICII_DEBUG) ? 2 : dialog_get_check(d, UIVICII_FULL) ? 1 : 0);
        keep_size(kept);
        resources_set_int("VICIICheckSsColl", dialog_get_check(d, UIVICII_SS_COLL));
        resources_set_int("VICIICheckSbColl", dialog_get_check(d, UIVICII_SB_COLL));
        resources_set_int("VICIINewLuminances", dialog_get_check(d, UIVICII_NEW_LUM));
    }
    return 0;
}

// The template exists in English only; its texts are set in the current language.
const dialog_control_t vicii_controls[] = {
    {157, DIALOG_GROUP, 0, "Borders", 10, 10, 150, 14, 0, 0},
    {UIVICII_NORMAL, DIALOG_RADIO, 0, "&Normal", 20, 30, 130, 16, 1, 0},
    {UIVICII_FULL, DIALOG_RADIO, 0, "&Full", 20, 50, 130, 16, 1, 0},
    {UIVICII_DEBUG, DIALOG_RADIO, 0, "&Debug", 20, 70, 130, 16, 1, 0},
    {158, DIALOG_GROUP, 0, "Sprite Collisions", 170, 10, 250, 14, 0, 0},
    {UIVICII_SS_COLL, DIALOG_CHECKBOX, 0, "Sprite-&sprite collisions", 180, 30, 240, 16, 0, 0},
    {UIVICII_SB_COLL, DIALOG_CHECKBOX, 0, "Sprite-background &collisions", 180, 50, 240, 16, 0, 0},
    {UIVICII_NEW_LUM, DIALOG_CHECKBOX, 0, "New &Luminances", 10, 100, 200, 16, 0, 0},
    {DIALOG_ID_OK, DIALOG_BUTTON, 0, "OK", 0, 0, 0, 0, 0, 0},
    {DIALOG_ID_CANCEL, DIALOG_BUTTON, 0, "Cancel", 0, 0, 0, 0, 0, 0},
};

const dialog_template_t vicii_dialog = {
    UIVICII_DIALOG, 0, "VIC-II Settings", 430, 125, vicii_controls,
    static_cast<int>(sizeof vicii_controls / sizeof vicii_controls[0]), vicii_handler,
};

} // namespace

// Both limits are allowed values. On failure the result is -1 and the caller's number stays
// untouched. Rounding adds a half and cuts off the fraction, so "0.9996" gives 1000.1 and thus
// 1000. The cut goes towards zero, so this rounds properly only for numbers that are not negative;
// the callers here pass 0.0 as the lower limit.
int uivideo_parse_thousandths(const char *text, double low, double high, int *value)
{
    if (text == nullptr) {
        return -1;
    }
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // make a good number fail.
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // An unmoved end pointer means that no number was found, as in an empty field. strtod also
    // accepts "inf" and "nan"; NaN has to be caught here, because both comparisons with the limits
    // below are false for it.
    if (end == text || errno != 0 || !std::isfinite(v)) {
        return -1;
    }
    // Spaces after the number are allowed, and strtod skips those before it. Anything else that
    // follows, as in "1.5x", is refused.
    while (*end == ' ') {
        end++;
    }
    // The limits apply before rounding: with a limit of 2, "2.0004" is refused although it would
    // round to 2000.
    if (*end != '\0' || v < low || v > high) {
        return -1;
    }
    *value = static_cast<int>(v * 1000.0 + 0.5);
    return 0;
}

void uivideo_settings(host_window_t *owner)
{
    uisettings_run_sheet(owner, &video_sheet, 0, nullptr);
}

void uivideo_vicii_settings(host_window_t *owner)
{
    // The handler reads the owner at OK, while uisettings_run is still running, so it must be set
    // before the call and is cleared only after it.
    vicii_owner = owner;
    uisettings_run(owner, &vicii_dialog, nullptr);
    vicii_owner = nullptr;
}
