// The computer's side of the IEC serial bus: the shared line record, the computer's lines
// from CIA2 port A and the wired AND of all participants' lines.
#pragma once

#include <cstdint>

#include "drive/iec/iecbus.h"

// The IEC bus's line record (iecbus_t), whose computer side this module keeps.
iecbus_t *c64iec_get_bus(void);

// value is NOT CIA2 port A: bit 3 ATN, bit 4 CLK, bit 5 DATA (a set bit releases the line).
void c64iec_cpu_undump(uint8_t value);
void c64iec_update_ports(void);
void c64iec_update_ports_after_undump(void);
// A drive's output value: bit 1 DATA, bit 3 CLK, bit 4 ATN acknowledge.
void c64iec_drive_write(uint8_t value, unsigned int unit);
uint8_t c64iec_drive_read(void);

int machine_bus_types_available(void);

// Hands the IEC bus module the computer side: the lines from port A and the port update.
void c64iec_init(void);
void c64iec_fast_serial_init(void);
void c64iec_fast_serial_byte(uint8_t byte);
void c64iec_fast_serial_direction(int direction);
