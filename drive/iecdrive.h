// The IEC drive family (1541, 1541-II, 1570, 1571, 1581) as the machine's drive glue
// reaches it: its settings and options (idle method, RAM expansions, DOS ROM names and
// their ROM-set flags), its DOS ROMs (loading, the copy into a unit, the checks) and its
// part of a unit's memory map (RAM, ROM, RAM expansions). The family's chips come with
// their own modules (VIA1 drive/iec/via1d1541.h, VIA2 drive/via2d.h); the glue creates,
// starts, resets, saves and frees them per unit and plugs the family into the IEC bus.
#pragma once

#include <cstdint>

#include "drive/drive.h"

struct snapshot_s;

// The family's chips of a unit: made (and, the first time, the family put on the IEC
// bus), started in the drive CPU's contexts, reset or switched off by the unit's type,
// freed; their snapshot modules for the types that have them (-1 when one fails).
void iecdrive_setup_context(drive_context_t *drv);
void iecdrive_init(drive_context_t *drv);
void iecdrive_reset(drive_context_t *drv);
void iecdrive_shutdown(drive_context_t *drv);
int iecdrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int iecdrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);
// The images the family's floppy controller serves (the 1581's): 0 taken, -1 not.
int iecdrive_image_attach(struct disk_image_s *image, unsigned int unit);
int iecdrive_image_detach(struct disk_image_s *image, unsigned int unit);
// Once per frame.
void iecdrive_vsync_hook(void);

// What the family's 1571/1581 chips add to it: each slot may stay empty. Kept, not copied.
struct iecdrive_chip_hooks_t {
    void (*setup_context)(drive_context_t *drv);
    void (*init)(drive_context_t *drv);
    void (*reset)(drive_context_t *drv);
    void (*shutdown)(drive_context_t *drv);
    int (*snapshot_write)(drive_context_t *drv, struct snapshot_s *s);
    int (*snapshot_read)(drive_context_t *drv, struct snapshot_s *s);
    void (*mem_init)(drive_context_t *drv, unsigned int type);  // after the family's own pages
    void (*atn_changed_1581)(drive_context_t *drv, int atn_low);
    int (*image_attach)(struct disk_image_s *image, unsigned int unit);
    int (*image_detach)(struct disk_image_s *image, unsigned int unit);
    void (*vsync_hook)(void);
};
void iecdrive_set_chip_hooks(const iecdrive_chip_hooks_t *hooks);  // NULL: none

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
