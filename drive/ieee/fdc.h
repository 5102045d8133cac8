// The floppy-disk controller of the job-code drives (2040, 3040, 4040, 1001, 8050, 8250),
// emulated at the level of whole sectors on the attached disk image: after its start-up
// handshake with the DOS it scans the job slots in the RAM it shares with the drive CPU
// and carries out read, write, verify, seek, bump, execute and format jobs.
#pragma once

#include <cstdint>

#include "drive/drive.h"

struct disk_image_s;
struct snapshot_s;

// Job results written back into the job byte.
enum {
    FDC_ERR_OK = 1,
    FDC_ERR_DRIVE = 3,   // no such drive, or no disk
    FDC_ERR_VERIFY = 5,  // a format write failed
    FDC_ERR_DCHECK = 7,  // verify found a difference
    FDC_ERR_WPROT = 8,
    FDC_ERR_ID = 0x0b,
    FDC_ERR_SYNC = 0x0f, // the sector could not be read or written, or the job was refused
};

// Controller states.
enum { FDC_UNUSED = 0, FDC_RESET0 = 1, FDC_RESET1 = 2, FDC_RESET2 = 3, FDC_RUN = 4 };

// Set-up of a unit's controller (its alarm, the shared RAM, the ROM copy from $C000), and
// its reset with the unit's type: a job-code type starts the handshake, any other type
// leaves the controller off. The image in use is let go and the unit's offered image
// taken again.
void fdc_init(drive_context_t *drv);
void fdc_reset(unsigned int unit, unsigned int type);

// The images of units 8 and 9 (unit numbers 8-11): 0 when taken or let go, -1 when it is
// none of this controller's business.
int fdc_attach_image(struct disk_image_s *image, unsigned int unit);
int fdc_detach_image(struct disk_image_s *image, unsigned int unit);

// Module "FDC%i" (unit index): written only while the controller runs.
int fdc_snapshot_write_module(struct snapshot_s *s, int unit);
int fdc_snapshot_read_module(struct snapshot_s *s, int unit);

// For the status display, the monitor and tests.
struct fdc_status_t {
    int state;
    unsigned int drive_type;  // 0 unless a job-code type
    int last_track, last_sector;
    int image_change;         // raised by 2 on every attach or detach, counted down by the DOS
    struct disk_image_s *image;      // the image jobs work on
    struct disk_image_s *realimage;  // the image last offered
    CLOCK alarm_clk;
};
fdc_status_t fdc_status(unsigned int unit);
