// The IEEE-488 drive family (2031, 2040, 3040, 4040, 1001, 8050, 8250) as the machine's
// drive glue reaches it: the DOS ROM names and their ROM-set flags, the ROM images, the
// chips of a unit (the 2031's VIA1, the job-code drives' two RIOTs and floppy controller)
// with their line drivers on the IEEE-488 bus, the family's part of a unit's memory map,
// its snapshot modules and the disk images its controller takes. The machine offers no
// IEEE-488 bus, so a unit becomes one of these only through a drive snapshot.
//
// The bus is drive/ieee/ieee488.h, the chips drive/ieee/via1d2031.h, riot1d.h and riot2d.h,
// the controller drive/ieee/fdc.h.
#pragma once

#include <cstdint>

#include "drive/drive.h"

struct disk_image_s;
struct snapshot_s;

int ieeedrive_resources_init(void);
void ieeedrive_resources_shutdown(void);
int ieeedrive_cmdline_options_init(void);

// A unit's chips: created at set-up (with the unit's line drivers), started in their cores,
// reset by the unit's type (the others disabled), freed.
void ieeedrive_setup_context(drive_context_t *drv);
void ieeedrive_init(drive_context_t *drv);
void ieeedrive_reset(drive_context_t *drv);
void ieeedrive_shutdown(drive_context_t *drv);

// The memory map of a unit of the family (other types: nothing).
void ieeedrive_mem_init(drive_context_t *drv, unsigned int type);

// The ROMs: load all five (nothing while drive_rom_load_enabled is 0; the result is the
// last loader's), copy the loaded image of the unit's type into the unit, read a byte as
// a unit of that type sees it (0, or -1 for a type or address outside the family's ROMs),
// and whether a type's ROM is loaded (0 loaded or none needed, -1 not).
int ieeedrive_rom_load(void);
void ieeedrive_rom_setup_image(unsigned int unit);
int ieeedrive_rom_read(unsigned int type, uint16_t address, uint8_t *data);
int ieeedrive_rom_check_loaded(unsigned int type);

// The chips' modules of the unit's type: -1 at the first failure.
int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);

// The controller's part of every attach and detach (unit 8-11): 0 taken, -1 not its business.
int ieeedrive_image_attach(struct disk_image_s *image, unsigned int unit);
int ieeedrive_image_detach(struct disk_image_s *image, unsigned int unit);
