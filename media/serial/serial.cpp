// Stand-in until the serial bus is built: there are no units to mark free; the settings
// and options are those of the IEC devices.
#include "media/serial/serial.h"

#include "machine/machine.h"

#include "media/serial/iecdevice.h"

void serial_device_table_init(void)
{
    // No serial-bus units are built yet, so all 16 stay free; the machine's IEC bus is
    // still set up, as the last step.
    machine_bus_init();
}

int serial_resources_init(void)
{
    return iec_device_resources_init();
}

int serial_cmdline_options_init(void)
{
    return iec_device_cmdline_options_init();
}
