// The joystick settings dialog with its key-set and key-capture dialogs, and the swap of the
// two ports' joystick settings. A port's device takes effect at once (Cancel puts back the
// devices the dialog opened with); the fire and autofire settings on OK.
#include "ui/uisettings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/resources.h"
#include "input/pcjoy.h"
#include "input/winkbd.h"
#include "ui/lang.h"
#include "ui/uilib.h"

// Edits the joystick settings of two ports and the two key sets, and swaps the ports' settings.
// The joystick dialog fills its lists from the stored settings, writes a device as soon as it is
// picked and the rest on OK, and remembers the opening devices for Cancel. Its key set buttons
// open a second dialog that edits a working copy of nine keys, which in turn opens a small dialog
// to catch one key press. Opening devices and working copy are held in file-level variables, so
// only one dialog of each kind may be open at a time. Ports count from 0 in the code and from 1 in
// the setting names.
const int uikeyset_button_direction[9] = {6, 5, 4, 7, 3, 0, 1, 2, 8};

namespace {

// Device values 0 to 3 are the fixed choices of fill_devices; host joystick i is stored as 4 + i,
// so the second one is 5. Another fixed device would have to move this value, and with it the
// meaning of stored settings.
const int FIRST_HOST_JOYSTICK = 4;
const int BUTTONS = 8;
// Names for when the host gives none, in the order of axes 2 to 5 of the device.
const char *const fallback_axes[] = {"Z-axis", "V-axis", "U-axis", "R-axis"};

// Takes the port number as it appears in the setting name, 1 or 2, so callers with a port counted
// from 0 add 1. "JoyFire%dButton" with 2 gives "JoyFire2Button".
std::string port_name(const char *format, int port)
{
    char name[48];
    std::snprintf(name, sizeof name, format, port);
    return name;
}

// ---- Dialog 177 ------------------------------------------------------------------------------------

struct joystick_dialog_state_t {
    int devices[2];           // the devices when the dialog opened
};
// Filled when the dialog opens, before any pick can change a device, and read back on Cancel.
joystick_dialog_state_t joy_state;

// Reads the device shown in the list rather than the stored one. With nothing selected it gives 0,
// the value of None.
int device_of(const dialog_t *d, int port)
{
    const int c = UIJOY_DEVICE1 + port;
    const int index = dialog_list_selection(d, c);
    return index >= 0 ? dialog_list_value(d, c, index) : 0;
}

// The fire and autofire fields apply only to host joysticks. The speed field also needs the first
// row of the axis list, "numeric", since any other row takes the speed from an axis. Both the
// device and the axis list must therefore be filled before this is called.
void enable_port(dialog_t *d, int port)
{
    const int host = device_of(d, port) >= FIRST_HOST_JOYSTICK;
    dialog_enable(d, UIJOY_FIRE1 + port, host);
    dialog_enable(d, UIJOY_AXIS1 + port, host);
    dialog_enable(d, UIJOY_AUTOFIRE1 + port, host);
    dialog_enable(d, UIJOY_SPEED1 + port, host && dialog_list_selection(d, UIJOY_AXIS1 + port) == 0);
}

// The lists of the port's host joystick, showing the port's settings.
void fill_joystick_lists(dialog_t *d, int port)
{
    // Turns the stored value into the host's joystick index: 5 becomes 1. The fixed devices give a
    // negative number, for which the host is not asked and the general names are used.
    const int device = device_of(d, port) - FIRST_HOST_JOYSTICK;
    const int fire = UIJOY_FIRE1 + port, axis = UIJOY_AXIS1 + port, autofire = UIJOY_AUTOFIRE1 + port;
    // The lists are filled again whenever another host joystick is picked, so the old rows have to
    // go first.
    for (int c : {fire, axis, autofire}) {
        dialog_list_clear(d, c);
    }
    dialog_list_add(d, fire, uilib_text(973, "All buttons used as fire").c_str(), 0);
    dialog_list_add(d, axis, uilib_text(981, "numeric (see above)").c_str(), 0);
    dialog_list_add(d, autofire, uilib_text(989, "No button - Autofire disabled").c_str(), 0);
    // Row values are the button index plus 1 because 0 is taken by the first row. A nameless
    // button with index 2 appears as "Button 3" with value 3.
    for (int b = 0; b < BUTTONS; b++) {
        const char *host = device >= 0 ? pcjoy_button_name(device, b) : "";
        const std::string name =
            host != nullptr && *host != '\0' ? host : std::string(lang_text("Button")) + " " + std::to_string(b + 1);
        dialog_list_add(d, fire, name.c_str(), b + 1);
        dialog_list_add(d, autofire, name.c_str(), b + 1);
    }
    for (int a = 0; a < 4; a++) {
        // The extra axes begin at index 2, after the first two. For a = 0 the host is asked for
        // axis 2, the fallback is "Z-axis" and the stored value is 1.
        const char *host = device >= 0 ? pcjoy_axis_name(device, a + 2) : "";
        dialog_list_add(d, axis, host != nullptr && *host != '\0' ? host : lang_text(fallback_axes[a]), a + 1);
    }
    const int n = port + 1;
    // The selection comes from the stored settings, so refilling replaces picks in these lists
    // that OK has not yet stored.
    uisettings_select_value(d, fire, uisettings_int(port_name("JoyFire%dButton", n).c_str()));
    uisettings_select_value(d, axis, uisettings_int(port_name("JoyAutofire%dAxis", n).c_str()));
    uisettings_select_value(d, autofire, uisettings_int(port_name("JoyAutofire%dButton", n).c_str()));
}

// Adds rows without clearing the list, so it may run only once per opening of the dialog. The row
// values, not the row positions, are what is stored.
void fill_devices(dialog_t *d, int port)
{
    const int c = UIJOY_DEVICE1 + port;
    dialog_list_add(d, c, uisettings_block_text(1, "None").c_str(), 0);
    dialog_list_add(d, c, uilib_text(949, "Numpad + RCtrl").c_str(), 1);
    dialog_list_add(d, c, uilib_text(957, "Keyset A").c_str(), 2);
    dialog_list_add(d, c, uilib_text(965, "Keyset B").c_str(), 3);
    for (int i = 0; i < pcjoy_device_count(); i++) {
        dialog_list_add(d, c, pcjoy_device_name(i), FIRST_HOST_JOYSTICK + i);
    }
    uisettings_select_value(d, c, uisettings_int(port_name("JoyDevice%d", port + 1).c_str()));
}

// The speed field's text as a number in 1..32 (text without a number: 1).
int speed_of(const dialog_t *d, int port)
{
    // "40" gives 32, "0" gives 1 and "12" stays 12; an empty field also gives 1.
    const int v = std::atoi(dialog_get_text(d, UIJOY_SPEED1 + port));
    return v > 32 ? 32 : v < 1 ? 1 : v;
}

// As with device_of, no selection counts as 0, which in these lists is the general first row.
int selection_value(const dialog_t *d, int control)
{
    const int index = dialog_list_selection(d, control);
    return index >= 0 ? dialog_list_value(d, control, index) : 0;
}

// Keeps two kinds of change apart: a device is written when picked, while fire and autofire values
// live only in the controls until OK. Cancel therefore has to undo nothing but the devices.
int joystick_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        for (int port = 0; port < 2; port++) {
            joy_state.devices[port] = uisettings_int(port_name("JoyDevice%d", port + 1).c_str());
            // The order matters: the button and axis names depend on the selected device, and
            // enable_port reads both the device and the axis list.
            fill_devices(d, port);
            fill_joystick_lists(d, port);
            dialog_set_text(d, UIJOY_SPEED1 + port,
                            std::to_string(uisettings_int(port_name("JoyAutofire%dSpeed", port + 1).c_str())).c_str());
            enable_port(d, port);
        }
        dialog_enable(d, UIJOY_CALIBRATE, 0);   // no game controller panel on this host
        break;
    case DIALOG_EVENT_COMMAND: {
        // Worked out for every command but meaningful only for the two device lists, where it
        // gives 0 or 1. The other branches derive the port from their own first control.
        const int port = (e->control - UIJOY_DEVICE1) & 1;
        if ((e->control == UIJOY_DEVICE1 || e->control == UIJOY_DEVICE1 + 1) && e->notify == DIALOG_NOTIFY_SELECTED) {
            // The list already shows the new pick, so device_of returns it here. After a refusal
            // the list is set back, and the lines below then work with the device really in use.
            if (resources_set_int(port_name("JoyDevice%d", port + 1).c_str(), device_of(d, port)) < 0) {
                // Refused (no such device): the list shows the device still in use.
                uisettings_select_value(d, e->control, uisettings_int(port_name("JoyDevice%d", port + 1).c_str()));
            }
            // For a fixed device the lists keep their old rows, and enable_port just greys them
            // out.
            if (device_of(d, port) >= FIRST_HOST_JOYSTICK) {
                fill_joystick_lists(d, port);
            }
            enable_port(d, port);
        } else if (e->control == UIJOY_AXIS1 || e->control == UIJOY_AXIS1 + 1) {
            enable_port(d, (e->control - UIJOY_AXIS1) & 1);
        } else if ((e->control == UIJOY_SPEED1 || e->control == UIJOY_SPEED1 + 1) && e->notify == DIALOG_NOTIFY_CHANGED) {
            const int p = e->control - UIJOY_SPEED1;
            const char *text = dialog_get_text(d, e->control);
            // An empty field is left alone so that the user can clear it before typing a new
            // number. Other text is rewritten only if it differs from its limited value: "40"
            // becomes "32" and "007" becomes "7". Since "32" then matches itself, a further change
            // notice from the rewrite would end here.
            if (*text != '\0' && std::to_string(speed_of(d, p)) != text) {
                dialog_set_text(d, e->control, std::to_string(speed_of(d, p)).c_str());
            }
        } else if (e->control == UIJOY_KEYSET_A || e->control == UIJOY_KEYSET_B) {
            // The key set dialog stores its keys on its own OK, so cancelling the joystick dialog
            // afterwards does not take them back.
            uijoystick_keyset_dialog(e->control == UIJOY_KEYSET_A ? 1 : 2);
        }
        break;
    }
    case DIALOG_EVENT_OK:
        // Stores what the lists show, although a pick has normally been applied already.
        resources_set_int("JoyDevice1", device_of(d, 0));
        resources_set_int("JoyDevice2", device_of(d, 1));
        for (int port = 0; port < 2; port++) {
            const int n = port + 1;
            resources_set_int(port_name("JoyFire%dButton", n).c_str(), selection_value(d, UIJOY_FIRE1 + port));
            resources_set_int(port_name("JoyAutofire%dSpeed", n).c_str(), speed_of(d, port));
            resources_set_int(port_name("JoyAutofire%dAxis", n).c_str(), selection_value(d, UIJOY_AXIS1 + port));
            resources_set_int(port_name("JoyAutofire%dButton", n).c_str(), selection_value(d, UIJOY_AUTOFIRE1 + port));
        }
        break;
    case DIALOG_EVENT_CANCEL:
        resources_set_int("JoyDevice1", joy_state.devices[0]);
        resources_set_int("JoyDevice2", joy_state.devices[1]);
        break;
    default:
        break;
    }
    return 0;
}

// Lays out one port's ten controls from the left edge x. The port is 1 or 2 and must be a plain
// number, as it is also turned into text for the heading; the ids subtract 1, so port 2 gets
// UIJOY_DEVICE1 + 1. The handler relies on both ports' ids being neighbours.
#define PORT_CONTROLS(port, x)                                                                           \
    {0, DIALOG_GROUP, 0, "Joystick in port #&" #port, x, 10, 260, 14, 0, 0},                             \
    {UIJOY_DEVICE1 + port - 1, DIALOG_COMBO, 0, nullptr, x + 10, 30, 240, 20, 0, 0},                     \
    {0, DIALOG_LABEL, 0, "Select fire button", x + 10, 60, 240, 14, 0, 0},                               \
    {UIJOY_FIRE1 + port - 1, DIALOG_COMBO, 0, nullptr, x + 10, 78, 240, 20, 0, 0},                       \
    {0, DIALOG_LABEL, 0, "Autofire &speed (1..32)", x + 10, 108, 170, 14, 0, 0},                         \
    {UIJOY_SPEED1 + port - 1, DIALOG_EDIT, 0, nullptr, x + 190, 106, 60, 20, 0, 0},                      \
    {0, DIALOG_LABEL, 0, "Autofire axis", x + 10, 136, 240, 14, 0, 0},                                   \
    {UIJOY_AXIS1 + port - 1, DIALOG_COMBO, 0, nullptr, x + 10, 154, 240, 20, 0, 0},                      \
    {0, DIALOG_LABEL, 0, "Autofire button", x + 10, 184, 240, 14, 0, 0},                                 \
    {UIJOY_AUTOFIRE1 + port - 1, DIALOG_COMBO, 0, nullptr, x + 10, 202, 240, 20, 0, 0}

const dialog_control_t joystick_controls[] = {
    PORT_CONTROLS(1, 10),
    PORT_CONTROLS(2, 280),
    {UIJOY_KEYSET_A, DIALOG_BUTTON, 0, "Config Keyset &A", 10, 236, 170, 20, 0, 0},
    {UIJOY_KEYSET_B, DIALOG_BUTTON, 0, "Config Keyset &B", 190, 236, 170, 20, 0, 0},
    {UIJOY_CALIBRATE, DIALOG_BUTTON, 0, "&Calibrate Joystick(s)", 370, 236, 170, 20, 0, 0},
};

const dialog_template_t joystick_dialog = {
    UIJOY_DIALOG, 0, "Joystick settings", 550, 262, joystick_controls,
    static_cast<int>(sizeof joystick_controls / sizeof joystick_controls[0]), joystick_handler,
};

// ---- Dialogs 185 and 193: a key set and a key capture ----------------------------------------------

const char *const directions[] = {"NorthWest", "North", "NorthEast", "East", "SouthEast",
                                  "South", "SouthWest", "West", "Fire"};

struct keyset_state_t {
    int set;                  // 1 key set A, 2 key set B
    int keys[9];              // the working copy, in the directions' order
};
// The set number must be in place before the dialog runs, because opening it loads that set's
// keys.
keyset_state_t keyset;

// Passed in by the key set dialog, which sets the direction and reads the key after the capture
// dialog has closed.
struct capture_state_t {
    int direction;
    int key;                  // -1 until a key is pressed
};

int capture_handler(dialog_t *d, const dialog_event_t *e)
{
    auto *c = static_cast<capture_state_t *>(dialog_user(d));
    if (e->kind == DIALOG_EVENT_INIT) {
        // The title texts are numbered 8 apart in the order of directions: East, index 3, uses 877
        // + 24 = 901.
        dialog_set_title(d, uilib_text(877 + 8 * c->direction, ("Press key for " + std::string(directions[c->direction])).c_str()).c_str());
        dialog_capture_keys(d, 1);
    } else if (e->kind == DIALOG_EVENT_COMMAND && e->notify == DIALOG_NOTIFY_KEY) {
        const int ESC = 1;
        // In a key notice the control field holds the key code. Esc becomes 0, meaning no key,
        // which is a real answer and differs from the -1 of a dialog closed without a key press.
        c->key = e->control == ESC ? 0 : e->control;
        dialog_end(d, DIALOG_ID_OK);
    }
    return 0;
}

const dialog_control_t capture_controls[] = {
    {0, DIALOG_LABEL, 0, "Press a key (Esc: no key)", 10, 10, 220, 14, 0, 0},
};

const dialog_template_t capture_dialog = {
    UIKEYCAPTURE_DIALOG, 0, "Press key", 240, 40, capture_controls,
    static_cast<int>(sizeof capture_controls / sizeof capture_controls[0]), capture_handler,
};

// Labels are numbered like the buttons, not like the keys, so each goes through
// uikeyset_button_direction. Label 0 belongs to South West and shows keys[6]; label 5 belongs to
// North West and shows keys[0].
void show_key_labels(dialog_t *d)
{
    for (int i = 0; i < 9; i++) {
        dialog_set_text(d, UIKEYSET_LABEL_SOUTHWEST + i, winkbd_key_label(keyset.keys[uikeyset_button_direction[i]]));
    }
}

// Edits only the working copy until OK, so Cancel needs no case of its own: the stored keys were
// never changed.
int keyset_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        dialog_set_title(d, keyset.set == 1 ? uilib_text(1149, "Configure Keyset A").c_str()
                                            : uilib_text(1157, "Configure Keyset B").c_str());
        for (int i = 0; i < 9; i++) {
            // The direction's name is part of the setting name, as in "KeySet1NorthWest". Changing
            // a word in directions would change which setting is read and written.
            const std::string name = "KeySet" + std::to_string(keyset.set) + directions[i];
            keyset.keys[i] = uisettings_int(name.c_str());
        }
        show_key_labels(d);
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control >= UIKEYSET_SOUTHWEST && e->control < UIKEYSET_SOUTHWEST + 9) {
            capture_state_t c = {uikeyset_button_direction[e->control - UIKEYSET_SOUTHWEST], -1};
            dialog_run(&capture_dialog, &c);
            // A key of 0 passes and clears the direction; -1 keeps the key it had.
            if (c.key >= 0) {
                keyset.keys[c.direction] = c.key;
                show_key_labels(d);
            }
        }
        break;
    case DIALOG_EVENT_OK:
        for (int i = 0; i < 9; i++) {
            const std::string name = "KeySet" + std::to_string(keyset.set) + directions[i];
            resources_set_int(name.c_str(), keyset.keys[i]);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Here n is the button number, not the direction index: both ids are counted from South West. The
// label sits 3 lower than its button to line up with the button's text.
#define KEY_ROW(n, text, y) {UIKEYSET_SOUTHWEST + n, DIALOG_BUTTON, 0, text, 10, y, 130, 20, 0, 0}, \
                            {UIKEYSET_LABEL_SOUTHWEST + n, DIALOG_LABEL, 0, "", 150, y + 3, 120, 14, 0, 0}

// The rows stand on screen in the order of directions, from North West round to Fire, which is why
// their button numbers run 5, 6, 7, 4 and so on.
const dialog_control_t keyset_controls[] = {
    KEY_ROW(5, "No&rth West", 10), KEY_ROW(6, "&North", 36),      KEY_ROW(7, "Nor&th East", 62),
    KEY_ROW(4, "&East", 88),       KEY_ROW(2, "So&uth East", 114), KEY_ROW(1, "&South", 140),
    KEY_ROW(0, "S&outh West", 166), KEY_ROW(3, "&West", 192),      KEY_ROW(8, "&Fire button", 218),
};

const dialog_template_t keyset_dialog = {
    UIKEYSET_DIALOG, 0, "Configure Keyset", 280, 245, keyset_controls,
    static_cast<int>(sizeof keyset_controls / sizeof keyset_controls[0]), keyset_handler,
};

// Both of a pair read, then both set. A port whose new device is missing keeps the device it
// has open (the device setter refuses the missing one before it closes anything).
void swap_pair(const char *a, const char *b)
{
    const int va = uisettings_int(a), vb = uisettings_int(b);
    resources_set_int(a, vb);
    resources_set_int(b, va);
}

} // namespace

void uijoystick_keyset_dialog(int set)
{
    keyset.set = set;
    dialog_run(&keyset_dialog, nullptr);
}

void uijoystick_settings(host_window_t *owner)
{
    uisettings_run(owner, &joystick_dialog, nullptr);
}

// Swaps everything the joystick dialog stores per port. The key sets stay, since they belong to
// devices "Keyset A" and "Keyset B" and follow whichever port uses them. A new per-port setting
// needs a line here too.
void uijoystick_swap(void)
{
    swap_pair("JoyDevice1", "JoyDevice2");
    swap_pair("JoyFire1Button", "JoyFire2Button");
    swap_pair("JoyAutofire1Speed", "JoyAutofire2Speed");
    swap_pair("JoyAutofire1Axis", "JoyAutofire2Axis");
    swap_pair("JoyAutofire1Button", "JoyAutofire2Button");
}
