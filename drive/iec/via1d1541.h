// VIA1 of the 1541 family at $1800: the drive's side of the IEC bus on port B (DATA, CLK
// and ATN acknowledge out; DATA, CLK, ATN and the unit number jumpers in) with the inverted
// ATN line on CA1, and on port A the 1570/1571 control bits (2 MHz, side, fast serial
// direction; track-0 sensor and byte-ready in).
#pragma once

#include <cstdint>

#include "drive/drive.h"

// Memory handlers of the chip's pages (the low 4 address bits select the register).
void via1d1541_store(drive_context_t *drv, uint16_t address, uint8_t value);
uint8_t via1d1541_read(drive_context_t *drv, uint16_t address);
uint8_t via1d1541_peek(drive_context_t *drv, uint16_t address);

// The record of the unit (zeroed, names and hooks filled), then its alarms, interrupt
// source and clock-guard callback in the drive CPU's contexts.
void via1d1541_setup_context(drive_context_t *drv);
void via1d1541_init(drive_context_t *drv);

// The inverted ATN line on CA1: 1 when ATN went low.
void via1d1541_atn_changed(drive_context_t *drv, int atn_low);
