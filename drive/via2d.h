// VIA2 of the 1541 family and the 2031 at $1C00, the disk controller: the GCR byte on port
// A; on port B the stepper phases, motor, LED, write protect, speed zone and SYNC; CA2
// enables byte-ready and CB2 chooses reading or writing.
#pragma once

#include <cstdint>

#include "drive/drive.h"

struct snapshot_s;

// Memory handlers of the chip's pages.
void via2d_store(drive_context_t *drv, uint16_t address, uint8_t value);
uint8_t via2d_read(drive_context_t *drv, uint16_t address);
uint8_t via2d_peek(drive_context_t *drv, uint16_t address);

void via2d_setup_context(drive_context_t *drv);
void via2d_init(drive_context_t *drv);
// Reset for the types that have the chip (1541, 1541-II, 1570, 1571, 1571CR, 2031), else
// the chip is switched off.
void via2d_reset(drive_context_t *drv);
void via2d_shutdown(drive_context_t *drv);
// The "VIA2D%d" module for the types that have the chip, else nothing (0); -1 on failure.
int via2d_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int via2d_snapshot_read(drive_context_t *drv, struct snapshot_s *s);

// The read/write mode and byte-ready enable from a PCR value as the chip's outputs make it.
void via2d_update_modes(drive_context_t *drv, uint8_t pcr);
