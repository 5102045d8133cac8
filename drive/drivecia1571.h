// The CIA 6526 of the 1570, 1571 and 1571CR at $4000-$7FFF: its port B is the parallel
// cable's drive end (with a cable of type 1) and its serial register the fast serial bus.
// Also the record through which the drive CIAs reach the computer's side of the cable
// and of the fast serial bus.
#pragma once

#include <cstdint>

#include "drive/drive.h"

// What the drive CIAs need of the machine, filled once from a static const record (kept,
// not copied). Empty slots: no cable (reads give $FF) and no fast serial bus.
struct drivecia_machine_hooks_t {
    // The drive's byte on the parallel cable; handshake 0 none, 1 byte and strobe, 2 strobe.
    void (*parallel_cable_drive_write)(uint8_t data, int handshake, unsigned int unit);
    // The cable's byte; a non-zero handshake first strobes the computer.
    uint8_t (*parallel_cable_drive_read)(int handshake);
    void (*fast_serial_byte)(uint8_t byte);
    void (*fast_serial_direction)(int direction, unsigned int unit);
};
void drivecia_set_machine_hooks(const drivecia_machine_hooks_t *hooks);  // NULL: none
const drivecia_machine_hooks_t *drivecia_machine_hooks(void);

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
void drivecia_fast_serial_byte(cia_context_t *ctx, uint8_t byte);
drivecia_private_t *drivecia_private(cia_context_t *ctx);
