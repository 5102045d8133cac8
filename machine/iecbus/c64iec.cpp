// The computer's side of the IEC serial bus: the computer's ATN, CLK and DATA lines from
// CIA2 port A, and the wired AND of the lines of the computer and units 4-11 into the port
// bytes that the computer and the drives read. The machine has no fast serial line.
#include "machine/iecbus/c64iec.h"

#include <cstring>

#include "machine/c64dtv_neighbours.h"

// Every line released until the bus is initialised.
static iecbus_t iecbus = {
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    0x85, 0xff, 0xff, 0xff,
};

iecbus_t *c64iec_get_bus(void) { return &iecbus; }

void c64iec_cpu_undump(uint8_t value)
{
    iecbus.cpu_bus = (uint8_t)(((value << 2) & 0xc0) | ((value << 1) & 0x10));
}

void c64iec_update_ports(void)
{
    uint8_t port = iecbus.cpu_bus;
    for (unsigned int unit = 4; unit < 12; unit++) {
        port &= iecbus.drv_bus[unit];
    }
    iecbus.cpu_port = port;
    iecbus.drv_port = (uint8_t)(((port >> 4) & 0x04) | (port >> 7) | ((iecbus.cpu_bus << 3) & 0x80));
}

void c64iec_update_ports_after_undump(void) { c64iec_update_ports(); }

void c64iec_drive_write(uint8_t value, unsigned int unit)
{
    unit &= 0x0f;
    // DATA stays low while the drive's ATN acknowledge differs from the computer's ATN.
    const bool data_released = (value & 0x02) && ((value & 0x10) == (iecbus.cpu_bus & 0x10));
    iecbus.drv_bus[unit] = (uint8_t)(((value << 3) & 0x40) | (data_released ? 0x80 : 0));
    iecbus.drv_data[unit] = value;
    c64iec_update_ports();
}

uint8_t c64iec_drive_read(void) { return iecbus.drv_port; }

int machine_bus_types_available(void) { return 1; }

void c64iec_init(void) { nb::iecbus_set_update_ports(c64iec_update_ports); }

void c64iec_fast_serial_init(void) {}
void c64iec_fast_serial_byte(uint8_t byte) { (void)byte; }
void c64iec_fast_serial_direction(int direction) { (void)direction; }
