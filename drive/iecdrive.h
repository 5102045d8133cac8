// The IEC drive family (1541, 1541-II, 1570, 1571, 1581) as the machine's drive glue
// reaches it: its settings and options (idle method, RAM expansions, DOS ROM names and
// their ROM-set flags), its DOS ROMs (loading, the copy into a unit, the checks) and its
// part of a unit's memory map (RAM, ROM, RAM expansions). The family's chips come with
// their own modules; until then their pages of the map stay open bus.
#pragma once

#include <cstdint>

#include "drive/drive.h"

int iecdrive_resources_init(void);
void iecdrive_resources_shutdown(void);
int iecdrive_cmdline_options_init(void);

// The memory map of a unit of the family (other types: nothing).
void iecdrive_mem_init(drive_context_t *drv, unsigned int type);
// Re-applies the unit's idle method, so that the patch follows the ROM now in the unit.
void iecdrive_idling_method(unsigned int unit);

// The ROMs: load all five (nothing while drive_rom_load_enabled is 0; the result is the
// last loader's), copy the loaded image of the unit's type into the unit, read a byte as
// a unit of that type sees it (0, or -1 for a type without a ROM in the family), whether a
// type's ROM is loaded (0 loaded or none needed, -1 not), and the 1541 sum check.
int iecdrive_rom_load(void);
void iecdrive_rom_setup_image(unsigned int unit);
int iecdrive_rom_read(unsigned int type, uint16_t address, uint8_t *data);
int iecdrive_rom_check_loaded(unsigned int type);
void iecdrive_rom_do_checksum(unsigned int unit);
