// The serial (IEC) bus units as the computer sees them.
#pragma once

void serial_device_table_init(void);
