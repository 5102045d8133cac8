// The WD1770 floppy controller of the 1570, 1571 and 1581: its four registers, the command
// set with its busy and spin-up timing, and whole-sector transfers between a 6800-byte
// buffer and an attached D81 image (two 256-byte image sectors per physical 512-byte
// sector). One controller per unit, kept for the life of the program.
#pragma once

#include <cstdint>

#include "drive/drive.h"
#include "framework/types.h"

struct disk_image_s;
struct snapshot_s;

#define WD1770_BUFFER_SIZE 6800

// Status types: which meaning the status bits have.
enum {
    WD1770_STATUS_TYPE1 = 1,  // restore, seek, step, force interrupt
    WD1770_STATUS_TYPE2 = 2,  // read and write sector
    WD1770_STATUS_TYPE3 = 3,  // read address, read track, write track
};

// Status bits.
enum {
    WD1770_ST_BUSY = 0x01,
    WD1770_ST_INDEX = 0x02,  // type 1; data request for types 2 and 3
    WD1770_ST_DRQ = 0x02,
    WD1770_ST_NOT_TRACK0 = 0x04,
    WD1770_ST_RECORD_NOT_FOUND = 0x10,
    WD1770_ST_SPIN_UP = 0x20,
    WD1770_ST_WRITE_PROTECT = 0x40,
    WD1770_ST_MOTOR = 0x80,
};

struct wd1770_t {
    uint8_t status, track, sector, data;  // the registers (status: the last byte read)
    int status_type;                      // WD1770_STATUS_TYPE*
    int busy;
    CLOCK busy_clk;                       // when the command started (busy set)
    int motor;
    int spin_up_done;
    CLOCK spin_up_clk;                    // when the motor started (motor set)
    int record_not_found;
    int write_protect;
    int head_track;                       // 0-79
    int side;                             // 0 or 1, from the 1581 CIA's port A bit 0
    int count;                            // transfer bytes left minus one; -1 none
    int index;                            // next buffer byte
    uint8_t pending_write;                // the write command waiting for its data; 0 none
    uint8_t buffer[WD1770_BUFFER_SIZE];
    int index_counter;                    // 0-10, once per frame; the index bit while 0
    int attach_running;                   // the disk still counts as changing
    CLOCK attach_clk;
    struct disk_image_s *image;           // an attached D81, or NULL
};

// The controller of unit index 0-3 (for the monitor, snapshots and tests).
wd1770_t *wd1770_get(unsigned int unit);

// ---- Life cycle ----------------------------------------------------------------------------
void wd1770_init(drive_context_t *drv);   // the log; the clock guard's callback
void wd1770_reset(drive_context_t *drv);
void wd1770_clk_overflow(CLOCK amount, void *data);  // data: the unit index

// ---- The registers (address AND 3: 0 status/command, 1 track, 2 sector, 3 data) --------------
uint8_t wd1770_read(drive_context_t *drv, uint16_t address);
void wd1770_store(drive_context_t *drv, uint16_t address, uint8_t value);

// ---- The disk --------------------------------------------------------------------------------
// A D81 for unit 8-11: 0; any other image or unit: -1. Detach forgets only the image held.
int wd1770_attach_image(struct disk_image_s *image, unsigned int unit);
int wd1770_detach_image(struct disk_image_s *image, unsigned int unit);
// 1 while no disk is in, or for a while after one was put in; else 0.
int wd1770_disk_change(drive_context_t *drv);
// The head side the next transfer uses (the 1581 CIA's port A bit 0).
void wd1770_set_side(drive_context_t *drv, int side);
// Once per frame: each 1581's index counter.
void wd1770_vsync_hook(void);

// ---- Snapshot ("WD1770D%d", the unit index) ----------------------------------------------------
// 0 or -1; a module that is short or out of range is refused and changes nothing.
int wd1770_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s);
int wd1770_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s);
