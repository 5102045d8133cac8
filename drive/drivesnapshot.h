// The true drives in a machine snapshot: the units' states ("DRIVE"), each enabled unit's
// CPU ("DRIVECPU%d") and family chips, the disks as GCR tracks ("GCRIMAGE%i") or image
// sectors ("IMAGE%i"/"NOIMAGE%i") and the DOS ROMs ("DRIVEROM%i") of units 8 and 9.
// Reading parses and checks every module of the drives before the first is applied: a
// snapshot whose drive modules do not hold together is refused with a message on the
// "DriveSnapshot" log and the drives are left as they were.
#pragma once

#include "drive/drive.h"

struct snapshot_s;

// The whole group; save_disks and save_roms add the disk and ROM modules. 0 or -1.
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);

// The modules one by one (unit index 0 or 1); 0 or -1.
int drivecpu_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s);
int drive_snapshot_write_image_module(struct snapshot_s *s, unsigned int dnr);
int drive_snapshot_write_gcrimage_module(struct snapshot_s *s, unsigned int dnr);
int drive_snapshot_write_rom_module(struct snapshot_s *s, unsigned int dnr);
