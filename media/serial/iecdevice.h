// Line-level IEC devices: emulated units that answer on the IEC lines themselves.
#pragma once

int iec_device_resources_init(void);
int iec_device_cmdline_options_init(void);
