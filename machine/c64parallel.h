// The parallel cable between CIA2 port B (the userport) and the parallel port of true
// drives with a cable fitted, with its handshake to CIA2's FLAG and to the drive's chip.
#pragma once

#include <cstdint>

uint8_t parallel_cable_value(void);
// Drive side (drive 0-3): handshake 1 or 2 pulses CIA2's FLAG; 0 or 1 stores the data.
void parallel_cable_drive_write(uint8_t data, int handshake, unsigned int drive);
uint8_t parallel_cable_drive_read(int handshake);
// Computer side (CIA2).
void parallel_cable_cpu_execute(void);
void parallel_cable_cpu_write(uint8_t data);
uint8_t parallel_cable_cpu_read(void);
void parallel_cable_cpu_pulse(void);
void parallel_cable_cpu_undump(uint8_t data);
