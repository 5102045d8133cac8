// The sound output dialog, the sound recording dialog and the SID property sheet. The
// settings belong to the sound core and the SID front end; these dialogs only read and set
// them. A value not in a list shows the list's nearest or fallback entry, so that OK always
// stores a value of the list.
#include "ui/uisettings.h"

#include <cctype>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "ui/lang.h"
#include "ui/ui.h"
#include "ui/uilib.h"
#include "sound/sid/hardsid.h"

namespace {

// ---- Dialog 194: the sound device ----------------------------------------------------------

const int sample_rates[] = {8000, 11025, 22050, 44100, 48000, 96000};
// The counts of this table and of the rates above are passed as a literal 6 in sound_handler, so a
// new entry needs its call changed too. The fallbacks given to select_or, 44100 Hz and 350 msec,
// must stay in the tables.
const int buffer_sizes[] = {100, 150, 200, 250, 300, 350};

// Each entry carries its number as its value, so a selection yields the setting without a lookup
// in the table: 22050 is shown as "22050 Hz" and stored as 22050.
void fill_numbers(dialog_t *d, int control, const int *values, int count, const char *unit)
{
    for (int i = 0; i < count; i++) {
        dialog_list_add(d, control, (std::to_string(values[i]) + unit).c_str(), values[i]);
    }
}

// The entry of the value, else the fallback entry's.
void select_or(dialog_t *d, int control, int value, int fallback)
{
    // Only a negative result means that the value is missing; 0 is the first entry. The fallback
    // is not looked up, so callers must pass one that is in the list.
    if (dialog_list_find_value(d, control, value) < 0) {
        value = fallback;
    }
    uisettings_select_value(d, control, value);
}

// The setting gets the value of the selected entry, not its index. With no selection it keeps what
// it had.
void store_selection(const dialog_t *d, int control, const char *name)
{
    const int index = dialog_list_selection(d, control);
    if (index >= 0) {
        resources_set_int(name, dialog_list_value(d, control, index));
    }
}

// The two driver buttons write their setting at the click, while the four lists are read only at
// OK. INIT therefore has to leave an entry selected in each list, or OK would pass that list over.
int sound_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        const std::string device = uisettings_text("SoundDeviceName");
        // The comparison ignores case, and any name other than "wmm", an empty one included, marks
        // the first button.
        dialog_set_check(d, strcasecmp(device.c_str(), "wmm") == 0 ? UISOUND_WMM : UISOUND_DIRECTX, 1);
        fill_numbers(d, UISOUND_SAMPLE_RATE, sample_rates, 6, " Hz");
        // A stored rate of 32000, for example, is not in the table: the list shows 44100 Hz, and
        // OK then stores 44100.
        select_or(d, UISOUND_SAMPLE_RATE, uisettings_int("SoundSampleRate"), 44100);
        fill_numbers(d, UISOUND_BUFFER_SIZE, buffer_sizes, 6, " msec");
        select_or(d, UISOUND_BUFFER_SIZE, uisettings_int("SoundBufferSize"), 350);
        // The entries' values equal their positions, and the factor is two to the power of the
        // value, so 3 is 8x. The clamp below relies on this, because it hands the setting to
        // dialog_list_select as an index: 7 becomes 3 and -1 becomes 0.
        dialog_list_add(d, UISOUND_OVERSAMPLE, uisettings_block_text(1, "None").c_str(), 0);
        dialog_list_add(d, UISOUND_OVERSAMPLE, "2x", 1);
        dialog_list_add(d, UISOUND_OVERSAMPLE, "4x", 2);
        dialog_list_add(d, UISOUND_OVERSAMPLE, "8x", 3);
        // A factor out of the list shows the nearest one.
        dialog_list_select(d, UISOUND_OVERSAMPLE, std::min(3, std::max(0, uisettings_int("SoundOversample"))));
        dialog_list_add(d, UISOUND_SYNC, uilib_text(1093, "Flexible").c_str(), 0);
        dialog_list_add(d, UISOUND_SYNC, uilib_text(1101, "Adjusting").c_str(), 1);
        dialog_list_add(d, UISOUND_SYNC, uilib_text(1109, "Exact").c_str(), 2);
        // Unlike the oversampling factor, a method out of the range is not clamped to the nearest
        // entry: 5 shows entry 0, not 2.
        select_or(d, UISOUND_SYNC, uisettings_int("SoundSpeedAdjustment"), 0);
        break;
    }
    case DIALOG_EVENT_COMMAND:
        if (e->control == UISOUND_DIRECTX) {
            resources_set_string("SoundDeviceName", "dx");
            ui_display_statustext(uilib_text(1117, "Sound driver: SDL audio queue").c_str(), 1);
        } else if (e->control == UISOUND_WMM) {
            resources_set_string("SoundDeviceName", "wmm");
            ui_display_statustext(uilib_text(1125, "Sound driver: SDL callback with ring buffer").c_str(), 1);
        }
        break;
    case DIALOG_EVENT_OK:
        // The values go in, not the positions: the fourth rate stores 44100 and not 3.
        store_selection(d, UISOUND_SAMPLE_RATE, "SoundSampleRate");
        store_selection(d, UISOUND_BUFFER_SIZE, "SoundBufferSize");
        store_selection(d, UISOUND_OVERSAMPLE, "SoundOversample");
        store_selection(d, UISOUND_SYNC, "SoundSpeedAdjustment");
        break;
    default:
        break;
    }
    return 0;
}

// Controls that the handler reads or sets need an id of their own; the captions, which it never
// addresses, have 0.
const dialog_control_t sound_controls[] = {
    // The two ways SDL plays here: its own audio queue ("dx") and a callback that reads a ring
    // buffer of ours ("wmm"); the stored names stay those of the program's other platform.
    {0, DIALOG_GROUP, 0, "Sound driver", 10, 10, 340, 14, 0, 0},
    {UISOUND_DIRECTX, DIALOG_RADIO, 0, "SDL audio queue", 20, 30, 330, 16, 1, 0},
    {UISOUND_WMM, DIALOG_RADIO, 0, "SDL callback with ring buffer", 20, 50, 330, 16, 1, 0},
    {0, DIALOG_LABEL, 0, "Sample &Frequency :", 10, 82, 180, 14, 0, 0},
    {UISOUND_SAMPLE_RATE, DIALOG_COMBO, 0, nullptr, 200, 80, 150, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Sound Buffer &Size :", 10, 112, 180, 14, 0, 0},
    {UISOUND_BUFFER_SIZE, DIALOG_COMBO, 0, nullptr, 200, 110, 150, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "&Oversampling Factor :", 10, 142, 180, 14, 0, 0},
    {UISOUND_OVERSAMPLE, DIALOG_COMBO, 0, nullptr, 200, 140, 150, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Synchronization &Method :", 10, 172, 180, 14, 0, 0},
    {UISOUND_SYNC, DIALOG_COMBO, 0, nullptr, 200, 170, 150, 20, 0, 0},
};

// The control count is computed from the array, so a control can be added above without a change
// here.
const dialog_template_t sound_dialog = {
    UISOUND_DIALOG, 0, "Configure Sound Device Settings", 360, 200, sound_controls,
    static_cast<int>(sizeof sound_controls / sizeof sound_controls[0]), sound_handler,
};

// ---- Dialog 668: recording the sound ------------------------------------------------------------

const struct {
    const char *text;
    // Used twice at OK: as the record device's name and as the extension for the file name.
    const char *device;
} record_formats[] = {{"AIFF", "aiff"}, {"IFF", "iff"}, {"VOC", "voc"}, {"WAV", "wav"}};

// Counted without the terminating zero, hence the + 1 wherever a buffer size is meant.
const size_t RECORD_NAME_LENGTH = 259;

// OK does not just store settings here, it starts the recording; the file name and the format take
// effect through the order in which the resources are set.
int record_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        // The entries follow the order of record_formats, so that the selected index can be used
        // on that table directly at OK.
        for (int i = 0; i < 4; i++) {
            dialog_list_add(d, UISOUND_RECORD_FORMAT, record_formats[i].text, i);
        }
        // Index 3 is WAV, whatever format was recorded last; only the file name is taken over from
        // the settings.
        dialog_list_select(d, UISOUND_RECORD_FORMAT, 3);
        dialog_set_text(d, UISOUND_RECORD_FILE, uisettings_text("SoundRecordDeviceArg").c_str());
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == UISOUND_RECORD_BROWSE) {
            // The chosen path goes into the edit field, so OK reads a browsed name and a typed one
            // in the same way.
            ui_browse_into_item(d, lang_text("Select Sound Record File"), UILIB_FILTER_ALL, UILIB_MODE_SAVE,
                                UISOUND_RECORD_FILE);
        }
        break;
    case DIALOG_EVENT_OK: {
        // Without a selection the index would be negative; it is raised to 0, AIFF, so that it
        // stays within the table.
        const int format = std::max(0, dialog_list_selection(d, UISOUND_RECORD_FORMAT));
        const char *device = record_formats[format].device;
        char name[RECORD_NAME_LENGTH + 1 + 8] = "";
        // The copy below counts on the length limit passed here: 259 characters and the terminator
        // make 260 bytes, which fit the 268 of the buffer.
        const std::string typed = uisettings_control_text(d, UISOUND_RECORD_FILE, RECORD_NAME_LENGTH);
        std::memcpy(name, typed.c_str(), typed.size() + 1);
        // The extension is added in place. The limit given is 260, eight less than the array
        // really holds.
        util_add_extension_bounded(name, device, RECORD_NAME_LENGTH + 1);
        // The empty device first ends a recording that may still run before the new one starts.
        resources_set_string("SoundRecordDeviceName", "");
        // The file name has to be in place before the device is named, since naming the device is
        // what starts the recording.
        resources_set_string("SoundRecordDeviceArg", name);
        resources_set_string("SoundRecordDeviceName", device);
        // Sound is switched on whatever its setting was, and this dialog does not switch it back
        // afterwards.
        resources_set_int("Sound", 1);
        ui_display_statustext(uilib_text(1373, "Sound Recording started...").c_str(), 1);
        break;
    }
    default:
        break;
    }
    return 0;
}

const dialog_control_t record_controls[] = {
    {0, DIALOG_LABEL, 0, "Sound Record Format", 10, 12, 160, 14, 0, 0},
    {UISOUND_RECORD_FORMAT, DIALOG_COMBO, 0, nullptr, 180, 10, 120, 20, 0, 0},
    {709, DIALOG_LABEL, 0, "&Sound Record File", 10, 42, 160, 14, 0, 0},
    {UISOUND_RECORD_FILE, DIALOG_EDIT, 0, nullptr, 10, 62, 300, 20, 0, 0},
    {UISOUND_RECORD_BROWSE, DIALOG_BUTTON, 0, "Browse...", 320, 62, 90, 20, 0, 0},
};

const dialog_template_t record_dialog = {
    UISOUND_RECORD_DIALOG, 0, "Record Sound", 420, 90, record_controls,
    static_cast<int>(sizeof record_controls / sizeof record_controls[0]), record_handler,
};

// ---- The SID sheet ------------------------------------------------------------------------------

const int SID_ENGINE_CYCLE_VALUE = 1;
// Both engine constants are positions in the engine list of general_handler, "Cycle SID" being 1
// and "HardSID" 3. They have to change together with that list.
const int SID_ENGINE_HARDSID_VALUE = 3;

// The engine and the model are stored as soon as they are selected, not at OK. The other two pages
// read SidEngine when they are entered and enable their controls by it, so they see a new engine
// while the sheet is still open.
int general_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        // The position of a name is the number stored in SidEngine, so the order must not change.
        const char *engines[] = {"Fast SID", "Cycle SID", "Catweasel MK3", "HardSID"};
        for (int i = 0; i < 4; i++) {
            dialog_list_add(d, UISID_ENGINE, engines[i], i);
        }
        uisettings_select_value(d, UISID_ENGINE, uisettings_int("SidEngine"));
        // The position is the SidModel value here as well. The text ids run in step with it, from
        // 1580 for the first model to 1584 for the fifth.
        const char *models[] = {"6581 (old)", "8580 (new)", "8580 + digi boost", "6581R4 (unimplemented)", "DTV"};
        for (int i = 0; i < 5; i++) {
            dialog_list_add(d, UISID_MODEL, uisettings_block_text(1580 + i, models[i]).c_str(), i);
        }
        uisettings_select_value(d, UISID_MODEL, uisettings_int("SidModel"));
        dialog_set_check(d, UISID_FILTERS, uisettings_int("SidFilters"));
        // One SID: the stereo part stays empty and disabled.
        dialog_enable(d, UISID_STEREO, 0);
        dialog_enable(d, UISID_STEREO_ADDRESS, 0);
        break;
    }
    case DIALOG_EVENT_COMMAND:
        // For the two lists only a selection counts; commands with another notification store
        // nothing.
        if (e->control == UISID_ENGINE && e->notify == DIALOG_NOTIFY_SELECTED) {
            store_selection(d, UISID_ENGINE, "SidEngine");
        } else if (e->control == UISID_MODEL && e->notify == DIALOG_NOTIFY_SELECTED) {
            store_selection(d, UISID_MODEL, "SidModel");
        }
        break;
    // The box is stored both when the page is left and at OK, which covers a page that is still in
    // front when the sheet is confirmed.
    case DIALOG_EVENT_PAGE_LEAVE:
    case DIALOG_EVENT_OK:
        resources_set_int("SidFilters", dialog_get_check(d, UISID_FILTERS));
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t general_controls[] = {
    {0, DIALOG_GROUP, 1577, "SID Engine", 10, 10, 180, 14, 0, 0},
    {UISID_ENGINE, DIALOG_COMBO, 0, nullptr, 20, 30, 160, 20, 0, 0},
    {0, DIALOG_GROUP, 1578, "SID Model", 200, 10, 190, 14, 0, 0},
    {UISID_MODEL, DIALOG_COMBO, 0, nullptr, 210, 30, 170, 20, 0, 0},
    {UISID_FILTERS, DIALOG_CHECKBOX, 1586, "SID Filters", 20, 64, 160, 16, 0, 0},
    {0, DIALOG_GROUP, 1579, "SID Stereo", 10, 94, 380, 14, 0, 0},
    {UISID_STEREO, DIALOG_CHECKBOX, 0, "", 20, 114, 30, 16, 0, 0},
    {UISID_STEREO_ADDRESS, DIALOG_COMBO, 0, nullptr, 60, 112, 120, 20, 0, 0},
};

const dialog_template_t general_page = {
    UISID_GENERAL_PAGE, 1571, "General", 400, 150, general_controls,
    static_cast<int>(sizeof general_controls / sizeof general_controls[0]), general_handler,
};

// The passband: at most three digits read; no digit stores nothing.
int read_passband(const dialog_t *d, int *value)
{
    // Leading spaces are skipped and reading stops at the first character that is no digit: " 90%"
    // gives 90, "1234" gives 123.
    const char *p = dialog_get_text(d, UISID_PASSBAND);
    while (*p == ' ') {
        p++;
    }
    int n = 0;
    int digits = 0;
    // The terminating zero is no digit, so the loop cannot run past the end of the text. The cast
    // is needed because isdigit is undefined for negative char values.
    for (; digits < 3 && std::isdigit(static_cast<unsigned char>(p[digits])); digits++) {
        n = n * 10 + (p[digits] - '0');
    }
    *value = n;
    // The value is written in either case, as 0 when no digit was found, so callers must look at
    // the result to tell an empty field from a typed 0.
    return digits > 0 ? 0 : -1;
}

// The fields are filled once at INIT, but enabled on each entry to the page, because the engine
// can change on the general page in between.
int cycle_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        // The position is the SidCycleSampling value, and the text ids follow it from 1573 to
        // 1576.
        const char *methods[] = {"fast", "interpolating", "resampling", "fast resampling"};
        for (int i = 0; i < 4; i++) {
            dialog_list_add(d, UISID_SAMPLING, uisettings_block_text(1573 + i, methods[i]).c_str(), i);
        }
        uisettings_select_value(d, UISID_SAMPLING, uisettings_int("SidCycleSampling"));
        dialog_set_text(d, UISID_PASSBAND, std::to_string(uisettings_int("SidCyclePassband")).c_str());
        break;
    }
    case DIALOG_EVENT_PAGE_ENTER: {
        // Both conditions are needed: another engine may be selected, or the sampling setting may
        // not exist at all. In either case the fields can be seen but not changed.
        const int cycle = uisettings_int("SidEngine") == SID_ENGINE_CYCLE_VALUE && uisettings_exists("SidCycleSampling");
        dialog_enable(d, UISID_SAMPLING, cycle);
        dialog_enable(d, UISID_PASSBAND, cycle);
        break;
    }
    case DIALOG_EVENT_PAGE_LEAVE:
    case DIALOG_EVENT_OK: {
        store_selection(d, UISID_SAMPLING, "SidCycleSampling");
        int passband = 0;
        // An empty field, or one that starts with a letter, leaves the old passband in place and
        // shows no message.
        if (read_passband(d, &passband) == 0) {
            resources_set_int("SidCyclePassband", passband);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

const dialog_control_t cycle_controls[] = {
    {0, DIALOG_GROUP, 1587, "Cycle SID options", 10, 10, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 1588, "Sample method", 20, 36, 150, 14, 0, 0},
    {UISID_SAMPLING, DIALOG_COMBO, 0, nullptr, 180, 34, 180, 20, 0, 0},
    {0, DIALOG_LABEL, 1589, "Passband (0-90%)", 20, 66, 150, 14, 0, 0},
    {UISID_PASSBAND, DIALOG_EDIT, 0, nullptr, 180, 64, 80, 20, 0, 0},
};

const dialog_template_t cycle_page = {
    UISID_CYCLE_PAGE, 0, "Cycle SID", 400, 150, cycle_controls,
    static_cast<int>(sizeof cycle_controls / sizeof cycle_controls[0]), cycle_handler,
};

// With no device both lists stay empty. Nothing is then selected in them, and store_selection
// leaves both device settings untouched at OK.
int hardsid_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        // Devices are numbered from 0, and the number is text and value at once: two devices give
        // the entries "0" and "1".
        const int devices = hardsid_available();
        for (int i = 0; i < devices; i++) {
            dialog_list_add(d, UISID_HARDSID_MAIN, std::to_string(i).c_str(), i);
            // The right list is filled although it is disabled, so that the stored device can be
            // shown in it.
            dialog_list_add(d, UISID_HARDSID_RIGHT, std::to_string(i).c_str(), i);
        }
        uisettings_select_value(d, UISID_HARDSID_MAIN, uisettings_int("SidHardSIDMain"));
        uisettings_select_value(d, UISID_HARDSID_RIGHT, uisettings_int("SidHardSIDRight"));
        dialog_enable(d, UISID_HARDSID_RIGHT, 0);   // it needs a second SID
        break;
    }
    case DIALOG_EVENT_PAGE_ENTER:
        // The engine is read anew on each entry, as on the cycle page. The device count is checked
        // too, since an empty list offers nothing to choose.
        dialog_enable(d, UISID_HARDSID_MAIN,
                      uisettings_int("SidEngine") == SID_ENGINE_HARDSID_VALUE && hardsid_available() > 0);
        break;
    case DIALOG_EVENT_PAGE_LEAVE:
    case DIALOG_EVENT_OK:
        store_selection(d, UISID_HARDSID_MAIN, "SidHardSIDMain");
        store_selection(d, UISID_HARDSID_RIGHT, "SidHardSIDRight");
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t hardsid_controls[] = {
    {0, DIALOG_GROUP, 1590, "Device selection", 10, 10, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 1591, "Left/Main device", 20, 36, 150, 14, 0, 0},
    {UISID_HARDSID_MAIN, DIALOG_COMBO, 0, nullptr, 180, 34, 100, 20, 0, 0},
    {0, DIALOG_LABEL, 1592, "Right device", 20, 66, 150, 14, 0, 0},
    {UISID_HARDSID_RIGHT, DIALOG_COMBO, 0, nullptr, 180, 64, 100, 20, 0, 0},
};

const dialog_template_t hardsid_page = {
    UISID_HARDSID_PAGE, 0, "HardSID", 400, 150, hardsid_controls,
    static_cast<int>(sizeof hardsid_controls / sizeof hardsid_controls[0]), hardsid_handler,
};

const dialog_template_t *const sid_pages[] = {&general_page, &cycle_page, &hardsid_page};
// The page count is a literal and must follow the array above.
const dialog_sheet_t sid_sheet = {UISID_SHEET, 1572, "SID settings", sid_pages, 3};

} // namespace

// The dialog keeps no state between runs: each INIT fills the fields from the settings again.
void uisound_settings_dialog(host_window_t *owner)
{
    uisettings_run(owner, &sound_dialog, nullptr);
}

void uisound_record_dialog(host_window_t *owner)
{
    uisettings_run(owner, &record_dialog, nullptr);
}

void uisound_sid_settings(host_window_t *owner)
{
    uisettings_run_sheet(owner, &sid_sheet, 0, nullptr);
}
