// The "RAM Settings" dialog, whose choices act at once with a preview of the power-on
// pattern (Cancel puts back what it opened with), and the custom speed input.
#include "ui/uisettings.h"

#include <cctype>
#include <string>

#include "framework/ram.h"
#include "framework/resources.h"
#include "ui/uilib.h"

namespace {

// Runs two small dialogs over registered settings. The RAM dialog writes a choice to its setting
// as soon as it is made and redraws the pattern, so OK has nothing left to store, while cancelling
// writes back the values taken at opening. The setting table ties each combo to its setting and,
// by index, to its remembered value. The speed dialog takes one line of text, which is stored only
// once it parses as a whole number and lies in range.
const int lengths[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

const struct {
    int control;
    const char *setting;
} ram_lists[] = {
    {UIRAM_START_VALUE, "RAMInitStartValue"},
    {UIRAM_VALUE_INVERT, "RAMInitValueInvert"},
    {UIRAM_PATTERN_INVERT, "RAMInitPatternInvert"},
};

// Slot i belongs to ram_lists[i] and is refilled at each opening, so a fourth list would need a
// fourth slot and both loops to 3 extended.
int remembered[3];

void show_pattern(dialog_t *d)
{
    dialog_list_clear(d, UIRAM_PREVIEW);
    std::string text = ram_init_print_pattern();
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    ui_listbox_add_lines(d, UIRAM_PREVIEW, text.c_str());
}

int ram_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_list_add(d, UIRAM_START_VALUE, "0", 0);
        dialog_list_add(d, UIRAM_START_VALUE, "255", 255);
        for (int v : lengths) {
            dialog_list_add(d, UIRAM_VALUE_INVERT, std::to_string(v).c_str(), v);
            dialog_list_add(d, UIRAM_PATTERN_INVERT, std::to_string(v).c_str(), v);
        }
        for (int i = 0; i < 3; i++) {
            remembered[i] = uisettings_int(ram_lists[i].setting);
            // A stored value that is not listed, such as a length of 3, finds no entry to select;
            // Cancel still restores it, because the number itself is remembered and not a list
            // index.
            uisettings_select_value(d, ram_lists[i].control, remembered[i]);
        }
        show_pattern(d);
        break;
    case DIALOG_EVENT_COMMAND:
        for (const auto &l : ram_lists) {
            const int index = dialog_list_selection(d, l.control);
            if (e->control == l.control && index >= 0) {
                // The setting has to be written before the preview is redrawn, since the pattern
                // text is made without any reference to the combos.
                resources_set_int(l.setting, dialog_list_value(d, l.control, index));
                show_pattern(d);
            }
        }
        break;
    case DIALOG_EVENT_CANCEL:
        for (int i = 0; i < 3; i++) {
            resources_set_int(ram_lists[i].setting, remembered[i]);
        }
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t ram_controls[] = {
    {0, DIALOG_GROUP, 0, "Initialization at powerup", 10, 10, 520, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Value of first byte", 20, 34, 200, 14, 0, 0},
    {UIRAM_START_VALUE, DIALOG_COMBO, 0, nullptr, 230, 32, 100, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Length of constant values", 20, 62, 200, 14, 0, 0},
    {UIRAM_VALUE_INVERT, DIALOG_COMBO, 0, nullptr, 230, 60, 100, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Length of constant pattern", 20, 90, 200, 14, 0, 0},
    {UIRAM_PATTERN_INVERT, DIALOG_COMBO, 0, nullptr, 230, 88, 100, 20, 0, 0},
    {UIRAM_PREVIEW, DIALOG_LIST, 0, nullptr, 10, 120, 520, 200, DIALOG_LIST_FIXED_PITCH, 0},
};

const dialog_template_t ram_dialog = {
    UIRAM_DIALOG, 0, "RAM Settings", 540, 330, ram_controls,
    static_cast<int>(sizeof ram_controls / sizeof ram_controls[0]), ram_handler,
};

const dialog_control_t speed_controls[] = {
    {0, DIALOG_LABEL, 0, "Enter custom speed [%]", 10, 12, 220, 14, 0, 0},
    {UISPEED_EDIT, DIALOG_EDIT, 0, nullptr, 10, 32, 220, 20, 0, 0},
};

const dialog_template_t speed_dialog = {
    UISPEED_DIALOG, 0, "Custom speed", 240, 60, speed_controls, 2, nullptr,
};

} // namespace

long uiram_parse_number(const char *text)
{
    if (text == nullptr) {
        return -1;
    }
    while (*text == ' ') {
        text++;
    }
    long value = 0;
    int digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); text++, digits++) {
        // Tested before multiplying, so a 32-bit long cannot overflow: the largest value let
        // through is 100000000, which becomes at most 1000000009. With 100000001 so far, one more
        // digit gives -1.
        if (value > 100000000L) {
            return -1;
        }
        value = value * 10 + (*text - '0');
    }
    while (*text == ' ') {
        text++;
    }
    // " 200 " gives 200, while "12 3", "-5" and blank text give -1.
    return digits > 0 && *text == '\0' ? value : -1;
}

void uiram_settings(host_window_t *owner)
{
    uisettings_run(owner, &ram_dialog, nullptr);
}

void uiram_custom_speed(host_window_t *owner)
{
    ui_text_input_t input{};
    input.owner = owner;
    input.dialog = &speed_dialog;
    input.edit_control = UISPEED_EDIT;
    const std::string speed = std::to_string(uisettings_int("Speed"));
    // At most size - 1 characters are copied and copy() adds no terminator; the zeroed structure
    // supplies it.
    speed.copy(input.text, sizeof input.text - 1);
    ui_input_string(&input);
    if (!input.accepted) {
        return;
    }
    const long value = uiram_parse_number(input.text);
    // This also drops the parser's -1, so bad text, 0 or 1000000 leaves the speed as it was,
    // without a message.
    if (value >= 1 && value <= 999999) {
        resources_set_int("Speed", static_cast<int>(value));
    }
}
