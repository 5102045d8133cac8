// A drive unit's memory map: the page tables of its CPU data block, filled with open bus
// and then by the families' builders (RAM, ROM, chips, expansions), the pair that reports
// every access to the monitor's watchpoints, the pages of plain RAM or ROM the CPU reads
// and stores itself, the lowest ROM address, and the I/O register blocks the monitor shows.
#pragma once

#include <cstdint>

#include "drive/drivecpu.h"

// Builds the unit's map for the type; a new map starts without watch reporting.
void drivemem_init(drive_context_t *drv, unsigned int type);

// For pages first to end - 1 of the real map: the handlers given (NULL: left as it was).
// A page that gets a read handler stops being plain memory for reads, one that gets a
// store handler for stores, until drivemem_set_direct names it again.
void drivemem_set_func(drivecpu_data_t *cpud, unsigned int first, unsigned int end, drive_read_func_t *read_func,
                       drive_store_func_t *store_func);
// Pages first to end - 1 are plain memory at base, base + 256, ... (the bytes their
// handlers reach); stores too when writable.
void drivemem_set_direct(drivecpu_data_t *cpud, unsigned int first, unsigned int end, uint8_t *base, bool writable);

// Handlers every map may use.
uint8_t drivemem_read_rom(drive_context_t *drv, uint16_t address);        // rom[address & $7FFF]
uint8_t drivemem_read_open_bus(drive_context_t *drv, uint16_t address);   // the high byte
void drivemem_store_ignore(drive_context_t *drv, uint16_t address, uint8_t value);
// Report the access to the monitor, then the real map's handler.
uint8_t drivemem_read_watch(drive_context_t *drv, uint16_t address);
void drivemem_store_watch(drive_context_t *drv, uint16_t address, uint8_t value);

// The ROM start of a type (the lowest ROM address), 0 for a type without one.
uint16_t drivemem_rom_start(unsigned int type);

// The unit's I/O register blocks for the monitor (the table of its type; *count of them).
struct drivemem_ioreg_t {
    const char *name;
    uint16_t start, end;
};
const drivemem_ioreg_t *drivemem_ioreg_blocks(const drive_context_t *drv, int *count);
