// The CIA 6526 of the 1581 at $4000-$5FFF: port A selects the WD1770's side, lights the
// LED and reads the unit number and the disk-change sensor; port B is the drive's end of
// the IEC bus (with the 1581's ATN acknowledge) and reads write protection.
#pragma once

#include <cstdint>

#include "drive/drive.h"

// "CIA1581D%d" with the unit index: created, started on the drive CPU's alarms, interrupt
// status and clock guard.
void cia1581_setup_context(drive_context_t *drv);
void cia1581_init(drive_context_t *drv);

// Memory handlers.
void cia1581_store(drive_context_t *drv, uint16_t address, uint8_t value);
uint8_t cia1581_read(drive_context_t *drv, uint16_t address);
uint8_t cia1581_peek(drive_context_t *drv, uint16_t address);

// ATN went low: the falling edge on the CIA's FLAG input.
void cia1581_atn_falling(drive_context_t *drv);
