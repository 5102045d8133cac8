// The drives' clocks against the computer's: the 16.16 fixed-point ratio of drive cycles
// (at 1 MHz) to main CPU cycles, each unit's conversion tables built from it and the unit's
// clock multiplier (1 or 2 MHz), the 1570/1571 switch to 2 MHz, the catch-up of every
// enabled unit at once, and the shift of the drives' notion of the main clock when the
// main clock is pulled back against overflow.
#pragma once

#include "drive/drive.h"
#include "framework/types.h"

extern CLOCK drive_sync_factor;

// Called whenever the machine's timing changes; rebuilds every unit's tables.
void drivesync_set_machine_clock(long cycles_per_second);
void drivesync_build_table(drive_context_t *drv);
// The type's clock multiplier: 2 for the 1551 and the 1581, else 1 (tables not rebuilt).
void drivesync_clock_frequency(unsigned int type, drive_t *drive);
void drivesync_set_1571_2mhz(int flag, drive_context_t *drv);

// Every enabled unit, in the order 8-11, catches up with the main clock value.
void drivecpu_execute_all(CLOCK main_clk);
// After the main clock was reduced by the amount (0: it was not), once per frame.
void drivecpu_prevent_clk_overflow_all(CLOCK amount);
