// The computer's side of the IEC serial bus: the shared line record, the computer's lines
// from CIA2 port A and the wired AND of all participants' lines.
#pragma once

#include <cstdint>

// The IEC line state (one instance; the drives reach it through c64iec_get_bus). All bytes
// with 1 = line released.
struct iecbus_t {
    uint8_t drv_bus[16];   // per unit: the lines it drives, bit 6 CLK, bit 7 DATA
    uint8_t drv_data[16];  // per unit: the raw output value it last wrote
    uint8_t drv_port;      // what the drives read: bit 0 DATA, bit 2 CLK, bit 7 ATN
    uint8_t cpu_bus;       // the computer's lines: bit 4 ATN, bit 6 CLK, bit 7 DATA
    uint8_t cpu_port;      // wired AND of the computer's and units 4-11's lines
    uint8_t iec_fast_1541; // echo byte, used by the IEC bus module without true drives
};

iecbus_t *c64iec_get_bus(void);

// value is NOT CIA2 port A: bit 3 ATN, bit 4 CLK, bit 5 DATA (a set bit releases the line).
void c64iec_cpu_undump(uint8_t value);
void c64iec_update_ports(void);
void c64iec_update_ports_after_undump(void);
// A drive's output value: bit 1 DATA, bit 3 CLK, bit 4 ATN acknowledge.
void c64iec_drive_write(uint8_t value, unsigned int unit);
uint8_t c64iec_drive_read(void);

int machine_bus_types_available(void);

void c64iec_init(void);
void c64iec_fast_serial_init(void);
void c64iec_fast_serial_byte(uint8_t byte);
void c64iec_fast_serial_direction(int direction);
