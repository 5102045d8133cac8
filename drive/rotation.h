// The disk turning under a true drive's head in step with the drive clock: the bit tables
// of the four speed zones, the byte under the head and the bytes the drive writes, the
// SYNC detector, the byte-ready signal, and the write-protect sensor as it goes dark and
// light while a disk is taken out and put in. The position is worked out only when
// somebody looks (a VIA2 access, the CPU's overflow flag).
#pragma once

#include "drive/drive.h"

// Speed 0 the 1 MHz bit tables, 1 the 2 MHz ones (1571 fast mode); init also clears the
// bits and the fraction carried.
void rotation_init(int speed, unsigned int unit);
void rotation_init_table(int speed, unsigned int unit);
// Zone-0 table, no byte to finish, reading, nothing carried, accounted up to now.
void rotation_reset(drive_t *drive);
void rotation_speed_zone_set(unsigned int zone, unsigned int unit);  // VIA2 PB bits 5-6
void rotation_change_mode(unsigned int unit);  // the next byte boundary ends a byte in the old mode
// Brings the disk position up to the drive clock (callers: only while byte_ready_active is 6).
void rotation_rotate_disk(drive_t *drive);
// 0 when a SYNC (ten one-bits or more) lies under the head, 0x80 otherwise (VIA2 PB7).
uint8_t rotation_sync_found(drive_t *drive);
// Makes gcr_read_value the byte a read of VIA2 port A gives.
void rotation_byte_read(drive_t *drive);
// 0 (dark: protected or no light) or 0x10 (VIA2 PB4).
uint8_t drive_writeprotect_sense(drive_t *drive);
void rotation_overflow_callback(CLOCK amount, unsigned int unit);
// For the drive snapshot: per unit the table in use as zone x 4096, and the rotation state
// through the drive record's rotation_* fields.
void rotation_table_get(int *rotation_table_ptr);
void rotation_table_set(const int *rotation_table_ptr);

// What a peek of VIA2 sees, without turning the disk or stopping a delay.
uint8_t rotation_sync_peek(const drive_t *drive);
uint8_t drive_writeprotect_peek(const drive_t *drive);
