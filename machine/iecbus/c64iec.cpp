// The computer's side of the IEC serial bus: the computer's ATN, CLK and DATA lines from
// CIA2 port A, and the wired AND of the lines of the computer and units 4-11 into the port
// bytes that the computer and the drives read. The machine has no fast serial line.
#include "machine/iecbus/c64iec.h"

iecbus_t *c64iec_get_bus(void) { return iecbus_get(); }

void c64iec_cpu_undump(uint8_t value)
{
    iecbus_t &iecbus = *iecbus_get();
    iecbus.cpu_bus = (uint8_t)(((value << 2) & 0xc0) | ((value << 1) & 0x10));
}

void c64iec_update_ports(void)
{
    iecbus_t &iecbus = *iecbus_get();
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
    iecbus_t &iecbus = *iecbus_get();
    // DATA stays low while the drive's ATN acknowledge differs from the computer's ATN.
    iecbus.drv_bus[unit] = iecbus_drive_bus_byte(value, iecbus.cpu_bus, false);
    iecbus.drv_data[unit] = value;
    c64iec_update_ports();
}

uint8_t c64iec_drive_read(void) { return iecbus_get()->drv_port; }

int machine_bus_types_available(void) { return 1; }

void c64iec_init(void)
{
    static const iecbus_machine_hooks_t computer_side = {
        .cpu_undump = c64iec_cpu_undump,
        .update_ports = c64iec_update_ports,
    };
    iecbus_set_machine_hooks(&computer_side);
}

void c64iec_fast_serial_init(void) {}
void c64iec_fast_serial_byte(uint8_t byte) { (void)byte; }
void c64iec_fast_serial_direction(int direction) { (void)direction; }
