// The serial (IEC) bus units as the computer sees them.
#pragma once

void serial_device_table_init(void);

// The settings and options of the bus's emulated IEC devices.
int serial_resources_init(void);
int serial_cmdline_options_init(void);
