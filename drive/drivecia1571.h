// The CIA 6526 of the 1570, 1571 and 1571CR at $4000-$7FFF: its port B is the parallel
// cable's drive end (with a cable of type 1) and its serial register the fast serial bus,
// which the C64DTV does not have. Also what both drive CIAs share.
#pragma once

#include <cstdint>

#include "drive/drive.h"

// "CIA1571D%d" with the unit index: created, started on the drive CPU's alarms, interrupt
// status and clock guard.
void cia1571_setup_context(drive_context_t *drv);
void cia1571_init(drive_context_t *drv);

// Memory handlers.
void cia1571_store(drive_context_t *drv, uint16_t address, uint8_t value);
uint8_t cia1571_read(drive_context_t *drv, uint16_t address);
uint8_t cia1571_peek(drive_context_t *drv, uint16_t address);

// ---- Shared by the two drive CIAs ------------------------------------------------------------
struct cia_context_t;
struct cia_hooks_t;
struct iecbus_t;

// What each drive CIA keeps as its private data.
struct drivecia_private_t {
    unsigned int unit;  // 0-3
    drive_t *drive;
    iecbus_t *bus;      // the 1581's: the IEC line record
};
// A chip record of the unit named like the chip, on the drive CPU's clock and IRQ.
cia_context_t *drivecia_new(drive_context_t *drv, const char *name, const cia_hooks_t *hooks);
void drivecia_set_int(cia_context_t *ctx, int value, uint32_t clock);
void drivecia_restore_int(cia_context_t *ctx, int value);
drivecia_private_t *drivecia_private(cia_context_t *ctx);
