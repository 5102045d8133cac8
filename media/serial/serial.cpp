// Stand-in until the serial bus is built: there are no units to mark free; the settings
// and options are those of the IEC devices.
#include "media/serial/serial.h"

#include "media/serial/iecdevice.h"

void serial_device_table_init(void)
{
}

int serial_resources_init(void)
{
    return iec_device_resources_init();
}

int serial_cmdline_options_init(void)
{
    return iec_device_cmdline_options_init();
}
