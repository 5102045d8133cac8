// Stand-in until the serial bus is built: there are no units to mark free.
#include "media/serial/serial.h"

void serial_device_table_init(void)
{
}
