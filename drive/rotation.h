// The disk turning under a true drive's head in step with the drive clock, and the
// byte-ready signal it gives. Until the GCR disk attach is built no disk turns: the
// operations keep the drive's rotation state where start-up and resets put it.
#pragma once

#include "drive/drive.h"

// Speed 0 the 1 MHz bit tables, 1 the 2 MHz ones.
void rotation_init(int speed, unsigned int unit);
void rotation_reset(drive_t *drive);
// Brings the disk position up to the drive clock (only while byte_ready_active is 6).
void rotation_rotate_disk(drive_t *drive);
void rotation_overflow_callback(CLOCK amount, unsigned int unit);
