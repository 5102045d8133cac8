// Host joysticks on the two emulated joystick ports: once per frame each port whose
// JoyDevice is 4 or above gets direction and fire bits from host joystick JoyDevice - 4,
// with a chosen fire button and an autofire button whose rate is fixed or follows an axis.
// The settings JoyAutofire%dSpeed, JoyAutofire%dAxis, JoyAutofire%dButton and
// JoyFire%dButton live here; JoyDevice1 and JoyDevice2 belong to the joystick module, which
// asks pcjoy_device_select before a port's device changes.
#pragma once

#include <cstdint>

struct host_joy_state_t;

int pcjoy_init(void);                     // once until pcjoy_close; 0
void pcjoy_close(void);
void pcjoy_poll(void);
int pcjoy_resources_init(void);
int pcjoy_cmdline_options_init(void);
int pcjoy_device_select(int port, int value); // 0, or -1 when there is no such device

// The port value (bits 0 up, 1 down, 2 left, 3 right, 4 fire) of a joystick state with the
// port's fire and autofire settings at a main CPU clock.
uint8_t pcjoy_port_value(const host_joy_state_t *state, int fire_button, int autofire_button,
                         int autofire_axis, int autofire_speed, uint32_t clock);

// For the joystick dialog: the host's devices, and a device's axis and button names.
int pcjoy_device_count(void);
const char *pcjoy_device_name(int device);
const char *pcjoy_axis_name(int device, int axis);
const char *pcjoy_button_name(int device, int button);

// Installs the joystick and host-mouse records of this platform in the machine's modules.
void pcjoy_platform_install(void);
