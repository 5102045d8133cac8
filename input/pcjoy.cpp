// Host joysticks on the emulated joystick ports.
#include "input/pcjoy.h"

#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "machine/ps2mouse.h"
#include "system/host.h"
#include "input/dimouse.h"
#include "input/winkbd.h"

namespace {

// pcjoy_device_select opens a host device for a port. pcjoy_poll then reads it, lets
// pcjoy_port_value turn axes and buttons into port bits, and hands these to the joystick module.
// Ports count from 1 outside and from 0 in the arrays here.
const int NUM_PORTS = 2;
// Device values from 4 up mean host joysticks: 4 is host device 0, 5 is host device 1. Smaller
// values open nothing here.
const int FIRST_HOST_DEVICE = 4;

bool initialised;
std::vector<std::string> device_names;

// Per port: the JoyDevice value in force and the host device open for it (-1 none).
int port_device[NUM_PORTS];
int port_open[NUM_PORTS] = {-1, -1};

// The axis and button settings count from 1; 0 means that none is chosen.
int autofire_speed[NUM_PORTS];
int autofire_axis[NUM_PORTS];
int autofire_button[NUM_PORTS];
int fire_button[NUM_PORTS];

// param is the port index itself in the shape of a pointer, not an address. Values out of range
// are pulled into 1 to 32 rather than refused.
int set_autofire_speed(int value, void *param)
{
    if (value <= 0) {
        value = 1;
    }
    if (value > 32) {
        value = 32;
    }
    autofire_speed[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

// Here param is the address of the variable to set, unlike in set_autofire_speed, so the table
// must pass a real pointer with this setter.
int set_not_negative(int value, void *param)
{
    *static_cast<int *>(param) = value < 0 ? 0 : value;
    return 0;
}

#define PORT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_int_t resources_int[] = {
    { "JoyAutofire1Speed", 16, RESOURCE_EVENT_NONE, 0, &autofire_speed[0], set_autofire_speed, PORT(0) },
    { "JoyAutofire2Speed", 16, RESOURCE_EVENT_NONE, 0, &autofire_speed[1], set_autofire_speed, PORT(1) },
    { "JoyAutofire1Axis", 0, RESOURCE_EVENT_NONE, 0, &autofire_axis[0], set_not_negative, &autofire_axis[0] },
    { "JoyAutofire2Axis", 0, RESOURCE_EVENT_NONE, 0, &autofire_axis[1], set_not_negative, &autofire_axis[1] },
    { "JoyAutofire1Button", 0, RESOURCE_EVENT_NONE, 0, &autofire_button[0], set_not_negative, &autofire_button[0] },
    { "JoyAutofire2Button", 0, RESOURCE_EVENT_NONE, 0, &autofire_button[1], set_not_negative, &autofire_button[1] },
    { "JoyFire1Button", 0, RESOURCE_EVENT_NONE, 0, &fire_button[0], set_not_negative, &fire_button[0] },
    { "JoyFire2Button", 0, RESOURCE_EVENT_NONE, 0, &fire_button[1], set_not_negative, &fire_button[1] },
    RESOURCE_INT_LIST_END
};

const int TEXT_P_NUMBER = 1221;
const int TEXT_JOYDEV1 = 1229;
const int TEXT_JOYDEV2 = 1237;

const cmdline_option_t cmdline_options[] = {
    { "-joydev1", SET_RESOURCE, 1, nullptr, nullptr, "JoyDevice1", nullptr, TEXT_P_NUMBER, TEXT_JOYDEV1 },
    { "-joydev2", SET_RESOURCE, 1, nullptr, nullptr, "JoyDevice2", nullptr, TEXT_P_NUMBER, TEXT_JOYDEV2 },
    CMDLINE_LIST_END
};

bool option_registered(const char *name)
{
    const cmdline_option_t *options = cmdline_get_options();
    int count = cmdline_get_num_options();
    for (int i = 0; options != nullptr && i < count; i++) {
        if (options[i].name != nullptr && std::string(options[i].name) == name) {
            return true;
        }
    }
    return false;
}

void close_port(int p)
{
    if (port_open[p] >= 0) {
        host_joy_close(port_open[p]);
        port_open[p] = -1;
    }
}

// A button setting n >= 1 names button n - 1; -1 for none.
int button_index(int setting, const host_joy_state_t *state)
{
    if (setting <= 0) {
        return -1;
    }
    int index = setting - 1;
    // A setting beyond the device's buttons counts as none: 5 on a joystick with four buttons acts
    // like 0.
    if (index >= state->num_buttons || index >= HOST_JOY_MAX_BUTTONS) {
        return -1;
    }
    return index;
}

int pressed(const host_joy_state_t *state, int index)
{
    // Accepts the -1 of button_index and answers 0 for it, so callers need no test of their own.
    return index >= 0 && state->button[index] != 0;
}

uint8_t axis_bits(int value, int min, int max, uint8_t low_bit, uint8_t high_bit)
{
    if (max <= min) {
        return 0; // no range, no direction
    }
    // The outer quarters of the range count as a direction. From -32768 to 32767, q is 16383:
    // values up to -16385 give the low bit, values from 16381 the high bit, and those between give
    // none.
    int q = (max - min) / 4;
    uint8_t bits = 0;
    if (value <= min + q) {
        bits |= low_bit;
    }
    if (value >= min + 3 * q) {
        bits |= high_bit;
    }
    return bits;
}

int platform_init(void)
{
    return pcjoy_init();
}

const joystick_input_hooks_t joystick_platform = {
    pcjoy_resources_init,
    nullptr, // the options come with pcjoy_cmdline_options_init
    platform_init,
    pcjoy_close,
    pcjoy_device_select,
    winkbd_default_joykeys,
};

// Nothing is registered for the host mouse here; this and the next function just report success to
// the hook table.
int mouse_resources_init(void)
{
    return 0;
}

int mouse_cmdline_options_init(void)
{
    return 0;
}

void mouse_init(void)
{
}

const ps2mouse_input_hooks_t mouse_platform = {
    dimouse_get_x,
    dimouse_get_y,
    dimouse_mouse_changed,
    mouse_resources_init,
    mouse_cmdline_options_init,
    mouse_init,
};

} // namespace

int pcjoy_init(void)
{
    // Several functions call this on demand, so repeated calls must keep the list. The devices are
    // read once; a change among them shows only after pcjoy_close and a new start.
    if (initialised) {
        return 0;
    }
    device_names.clear();
    int count = host_joy_count();
    for (int i = 0; i < count; i++) {
        device_names.emplace_back(host_joy_name(i));
    }
    initialised = true;
    return 0;
}

void pcjoy_close(void)
{
    for (int p = 0; p < NUM_PORTS; p++) {
        close_port(p);
    }
    device_names.clear();
    initialised = false;
}

int pcjoy_device_select(int port, int value)
{
    if (port < 1 || port > NUM_PORTS) {
        return -1;
    }
    int p = port - 1;
    pcjoy_init();
    if (value >= FIRST_HOST_DEVICE && value - FIRST_HOST_DEVICE >= static_cast<int>(device_names.size())) {
        return -1; // no such device: the port keeps what it had
    }
    // This stands between the check and the open: an unknown device changes nothing, while a
    // failed open leaves the port closed and set to 0.
    close_port(p);
    if (value >= FIRST_HOST_DEVICE) {
        if (host_joy_open(value - FIRST_HOST_DEVICE) < 0) {
            port_device[p] = 0;
            return -1;
        }
        port_open[p] = value - FIRST_HOST_DEVICE;
    }
    port_device[p] = value;
    return 0;
}

// The result has bits 1 and 2 from the second axis, 4 and 8 from the first, and 16 for fire. It
// depends on the arguments alone, so the same state, settings and clock give the same value.
uint8_t pcjoy_port_value(const host_joy_state_t *state, int fire_setting, int autofire_setting,
                         int axis_setting, int speed, uint32_t clock)
{
    uint8_t value = 0;
    if (state->num_axes >= 1) {
        value |= axis_bits(state->axis[0], state->axis_min[0], state->axis_max[0], 4, 8);
    }
    if (state->num_axes >= 2) {
        value |= axis_bits(state->axis[1], state->axis_min[1], state->axis_max[1], 1, 2);
    }

    int a = button_index(autofire_setting, state);
    int f = button_index(fire_setting, state);
    // Without a valid fire button, each button fires except the autofire one. When both settings
    // name the same button it gives autofire only, since steady fire would cover the pulses.
    if (f < 0) {
        for (int b = 0; b < state->num_buttons && b < HOST_JOY_MAX_BUTTONS; b++) {
            if (b != a && state->button[b]) {
                value |= 16;
            }
        }
    } else if (f != a && pressed(state, f)) {
        value |= 16;
    }

    if (pressed(state, a)) {
        if (axis_setting == 0) {
            // Bit 16 of the quotient flips after every 16 divisors. Speed 16 gives a divisor of
            // 4096, so fire changes every 65536 clock cycles while the button is held.
            uint32_t divisor = static_cast<uint32_t>(speed > 0 ? speed : 1) * 256u;
            value |= static_cast<uint8_t>((clock / divisor) & 16);
        } else {
            // These values serve when the chosen axis does not exist or has no range. They give 16
            // * 8192 / 32 + 1 = 4097 as the divisor, close to the pace of speed 16.
            uint32_t position = 16, minimum = 0, maximum = 32;
            int axis = axis_setting - 1;
            if (axis < state->num_axes && axis < HOST_JOY_MAX_AXES
                && state->axis_max[axis] > state->axis_min[axis]) {
                position = static_cast<uint32_t>(state->axis[axis]);
                minimum = static_cast<uint32_t>(state->axis_min[axis]);
                maximum = static_cast<uint32_t>(state->axis_max[axis]);
            }
            uint32_t divisor = ((position + minimum) * 8192u) / (maximum - minimum) + 1u;
            if (divisor == 0) {
                divisor = 1;
            }
            value |= static_cast<uint8_t>((clock / divisor) & 16);
        }
    }
    return value;
}

void pcjoy_poll(void)
{
    for (int p = 0; p < NUM_PORTS; p++) {
        // pcjoy_close leaves port_device as it was, so the open device has to be tested too.
        if (port_device[p] < FIRST_HOST_DEVICE || port_open[p] < 0) {
            continue;
        }
        host_joy_state_t state{};
        if (host_joy_read(port_open[p], &state) < 0) {
            continue; // the port keeps its value this frame
        }
        uint8_t value = pcjoy_port_value(&state, fire_button[p], autofire_button[p], autofire_axis[p],
                                         autofire_speed[p], maincpu_clk);
        joystick_set_value_absolute(static_cast<unsigned int>(p + 1), value);
    }
}

int pcjoy_resources_init(void)
{
    return resources_register_int(resources_int);
}

int pcjoy_cmdline_options_init(void)
{
    // The joystick module may have registered the same options already.
    if (option_registered("-joydev1")) {
        return 0;
    }
    return cmdline_register_options(cmdline_options);
}

int pcjoy_device_count(void)
{
    pcjoy_init();
    return static_cast<int>(device_names.size());
}

const char *pcjoy_device_name(int device)
{
    pcjoy_init();
    // The pointer is good until pcjoy_close clears the list. An unknown device gives an empty
    // string, not null.
    return (device >= 0 && device < static_cast<int>(device_names.size()))
               ? device_names[static_cast<size_t>(device)].c_str() : "";
}

const char *pcjoy_axis_name(int device, int axis)
{
    return host_joy_axis_name(device, axis);
}

const char *pcjoy_button_name(int device, int button)
{
    return host_joy_button_name(device, button);
}

void pcjoy_platform_install(void)
{
    // Both tables are passed by address; as constants at file scope they last as long as the
    // program.
    joystick_set_input_hooks(&joystick_platform);
    ps2mouse_set_input_hooks(&mouse_platform);
}
