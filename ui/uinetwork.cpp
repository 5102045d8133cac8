// The "Netplay Settings" dialog: the current mode, the server's port and name, the control
// rights of server and client, and starting, connecting and disconnecting. A port that is no
// number from 1 to 65535 is refused with the dialog kept open and nothing set; closing the
// window is Cancel.
#include "ui/uisettings.h"

#include <cctype>
#include <string>

#include "framework/network.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "system/ui_contract.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace {

// The limit handed to uisettings_control_text for the port and the server name alike.
const size_t TEXT_LENGTH = 259;
const int MODE_IDLE = 0;
const int MODE_LISTENING = 1;

// The control boxes in id order and their bits of NetworkControl.
const struct {
    int control;
    // The server's right sits in the low byte and the client's right to the same thing eight bits
    // higher. Ticking Keyboard for the server (675) and Devices for the client (682) gives 0x0001
    // | 0x0800 = 0x0801.
    int bit;
} control_bits[] = {
    {675, 0x0001}, {676, 0x0100}, {677, 0x0002}, {678, 0x0200}, {679, 0x0004},
    {680, 0x0400}, {681, 0x0008}, {682, 0x0800}, {683, 0x0010}, {684, 0x1000},
};

// Applies the dialog: 0, or -1 (nothing set) when the port is refused.
int apply(dialog_t *d)
{
    const std::string port_text = uisettings_control_text(d, UINET_PORT, TEXT_LENGTH);
    // The port is checked before the first resource is set, so a refusal leaves all three settings
    // as they were.
    const int port = uinetwork_parse_port(port_text.c_str());
    if (port < 0) {
        ui_error("%s", uilib_text(1349, "Invalid port number").c_str());
        return -1;
    }
    // The mask is built from zero, so a bit in the old NetworkControl that has no box here is
    // dropped when the new value is stored.
    int control = 0;
    for (const auto &c : control_bits) {
        if (dialog_get_check(d, c.control)) {
            control |= c.bit;
        }
    }
    // Callers that go on to start or connect rely on these being stored first, as
    // network_start_server and network_connect_client are handed no port or name.
    resources_set_int("NetworkControl", control);
    resources_set_int("NetworkServerPort", port);
    resources_set_string("NetworkServerName", uisettings_control_text(d, UINET_SERVER_NAME, TEXT_LENGTH).c_str());
    return 0;
}

// What the netplay put into the status bar is over once the person disconnects: a server
// that had a client goes on waiting for the next, anything else has stopped.
void show_mode_after_disconnect(void)
{
    // The mode has to be read after network_disconnect has run, since the text depends on what is
    // left of the session and not on what was ended.
    if (network_get_mode() == MODE_LISTENING) {
        ui_display_statustext(translate_text(IDGS_SERVER_IS_WAITING_FOR_A_CLIENT), 1);
    } else {
        ui_display_statustext("", 0);
    }
}

// A result of -1 comes only from a refused port on OK. The buttons end the dialog themselves, or
// leave it open by not calling dialog_end.
int network_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        const int mode = network_get_mode();
        const int texts[] = {1317, 1325, 1333, 1341};
        const char *fallbacks[] = {"Idle", "Server listening", "Connected server", "Connected Client"};
        // The mode indexes both tables, so a value outside 0 to 3 falls back to entry 0 and does
        // not read past them.
        const int m = mode >= 0 && mode < 4 ? mode : 0;
        dialog_set_text(d, UINET_MODE, uilib_text(texts[m], fallbacks[m]).c_str());
        // The mode is shown in an edit field, which is disabled so that it cannot be typed over.
        dialog_enable(d, UINET_MODE, 0);
        dialog_set_text(d, UINET_PORT, std::to_string(uisettings_int("NetworkServerPort")).c_str());
        dialog_set_text(d, UINET_SERVER_NAME, uisettings_text("NetworkServerName").c_str());
        const int control = uisettings_int("NetworkControl");
        for (const auto &c : control_bits) {
            dialog_set_check(d, c.control, (control & c.bit) != 0);
        }
        // Port, name and the two starting buttons are usable only while idle, Disconnect only
        // otherwise. The control boxes are left enabled in either case, so rights can be changed
        // with OK during a session.
        const int idle = mode == MODE_IDLE;
        for (int id : {UINET_PORT, UINET_SERVER_NAME, UINET_START_SERVER, UINET_CONNECT}) {
            dialog_enable(d, id, idle);
        }
        dialog_enable(d, UINET_DISCONNECT, !idle);
        break;
    }
    case DIALOG_EVENT_COMMAND:
        switch (e->control) {
        case UINET_START_SERVER:
            if (apply(d) < 0) {
                break;   // the message shown; the typed text stays for correction
            }
            // A failed start is reported, yet the dialog still closes and the settings just
            // applied stay stored.
            if (network_start_server() < 0) {
                ui_error("%s", uilib_text(1357, "An error occured starting the server.").c_str());
            }
            dialog_end(d, DIALOG_ID_OK);
            break;
        case UINET_CONNECT:
            if (apply(d) < 0) {
                break;
            }
            if (network_connect_client() < 0) {
                ui_error("%s", uilib_text(1365, "An error occured connecting the client.").c_str());
            }
            dialog_end(d, DIALOG_ID_OK);
            break;
        case UINET_DISCONNECT:
            // Nothing is applied on this path, so boxes changed before pressing Disconnect are
            // discarded.
            network_disconnect();
            show_mode_after_disconnect();
            dialog_end(d, DIALOG_ID_OK);
            break;
        default:
            break;
        }
        break;
    case DIALOG_EVENT_OK:
        // Stores the settings without starting anything; the -1 of a refused port is passed on to
        // keep the dialog open.
        return apply(d);
    default:
        break;
    }
    return 0;
}

// The boxes at x 140 belong to the server column and those at x 240 to the client column. Their
// ids must agree with control_bits, which gives each box its meaning.
const dialog_control_t network_controls[] = {
    {0, DIALOG_LABEL, 0, "Current mode", 10, 12, 110, 14, 0, 0},
    {UINET_MODE, DIALOG_EDIT, 0, nullptr, 130, 10, 200, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "TCP-Port", 10, 42, 110, 14, 0, 0},
    {UINET_PORT, DIALOG_EDIT, 0, nullptr, 130, 40, 80, 20, 0, 0},
    {UINET_START_SERVER, DIALOG_BUTTON, 0, "Start Server", 220, 40, 110, 20, 0, 0},
    {UINET_CONNECT, DIALOG_BUTTON, 0, "Connect to", 10, 70, 110, 20, 0, 0},
    {UINET_SERVER_NAME, DIALOG_EDIT, 0, nullptr, 130, 70, 200, 20, 0, 0},
    {UINET_DISCONNECT, DIALOG_BUTTON, 0, "Disconnect", 10, 100, 110, 20, 0, 0},
    {0, DIALOG_GROUP, 0, "Control", 10, 130, 320, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Server", 130, 150, 80, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Client", 230, 150, 80, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Keyboard", 20, 170, 100, 14, 0, 0},
    {675, DIALOG_CHECKBOX, 0, "", 140, 168, 30, 16, 0, 0},
    {676, DIALOG_CHECKBOX, 0, "", 240, 168, 30, 16, 0, 0},
    {0, DIALOG_LABEL, 0, "Joystick 1", 20, 190, 100, 14, 0, 0},
    {677, DIALOG_CHECKBOX, 0, "", 140, 188, 30, 16, 0, 0},
    {678, DIALOG_CHECKBOX, 0, "", 240, 188, 30, 16, 0, 0},
    {0, DIALOG_LABEL, 0, "Joystick 2", 20, 210, 100, 14, 0, 0},
    {679, DIALOG_CHECKBOX, 0, "", 140, 208, 30, 16, 0, 0},
    {680, DIALOG_CHECKBOX, 0, "", 240, 208, 30, 16, 0, 0},
    {0, DIALOG_LABEL, 0, "Devices", 20, 230, 100, 14, 0, 0},
    {681, DIALOG_CHECKBOX, 0, "", 140, 228, 30, 16, 0, 0},
    {682, DIALOG_CHECKBOX, 0, "", 240, 228, 30, 16, 0, 0},
    {0, DIALOG_LABEL, 0, "Settings", 20, 250, 100, 14, 0, 0},
    {683, DIALOG_CHECKBOX, 0, "", 140, 248, 30, 16, 0, 0},
    {684, DIALOG_CHECKBOX, 0, "", 240, 248, 30, 16, 0, 0},
};

const dialog_template_t network_dialog = {
    UINET_DIALOG, 0, "Netplay Settings", 340, 275, network_controls,
    static_cast<int>(sizeof network_controls / sizeof network_controls[0]), network_handler,
};

} // namespace

// Accepts decimal digits alone: a sign, a blank or a trailing letter gives -1, as do null and
// empty text. Leading zeros are allowed, so "0080" is 80.
int uinetwork_parse_port(const char *text)
{
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    long value = 0;
    for (const char *p = text; *p != '\0'; p++) {
        // The cast keeps isdigit defined for characters with a negative char value. The test on
        // value comes before the multiplication, so value never exceeds 655359 and cannot
        // overflow, however long the text is.
        if (!std::isdigit(static_cast<unsigned char>(*p)) || value > 65535) {
            return -1;
        }
        value = value * 10 + (*p - '0');
    }
    // The loop lets a last digit carry the value past the limit, so the range is tested again:
    // "65536" leaves the loop as 65536 and is refused here, as is "0".
    return value >= 1 && value <= 65535 ? static_cast<int>(value) : -1;
}

void uinetwork_settings(host_window_t *owner)
{
    uisettings_run(owner, &network_dialog, nullptr);
}
