// The virtual drive: CBM DOS on a disk image.
#pragma once

void vdrive_init(void);
