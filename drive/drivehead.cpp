// The head of a true drive over the half-tracks of its GCR store; the write-back of a
// changed track and the status display come with the disk attach and the status bar, so
// until then a track is never dirty and nothing is shown.
#include "drive/drive.h"

#include "media/diskimage/gcr.h"

namespace {

void update_track_size(drive_t *drive)
{
    drive->gcr_track_size = drive->gcr != nullptr ? drive->gcr->track_size[drive->half_track / 2 - 1] : 0;
}

} // namespace

// Within the type's half-tracks; the head keeps its angular position on the new track.
void drive_set_half_track(int num, drive_t *drive)
{
    const unsigned int type = drive->type;
    if ((type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1570 ||
         type == DRIVE_TYPE_2031) && num > 84) {
        num = 84;
    }
    if ((type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR) && num > 140) {
        num = 140;
    }
    if (num < 2) {
        num = 2;
    }
    drive->half_track = num;
    if (drive->gcr == nullptr) {
        return;
    }
    drive->gcr_track = drive->gcr->data + (num / 2 - 1) * GCR_MAX_TRACK_SIZE;
    const uint32_t size = drive->gcr->track_size[num / 2 - 1];
    drive->gcr_head_offset = drive->gcr_track_size != 0 ? size * drive->gcr_head_offset / drive->gcr_track_size : 0;
    drive->gcr_bit_shift = 0;
    update_track_size(drive);
}

void drive_gcr_data_writeback(drive_t *drive)
{
    (void)drive;
}

void drive_gcr_data_writeback_all(void)
{
    for (drive_context_t *drv : drive_context) {
        drive_gcr_data_writeback(drv->drive);
    }
}

void drive_update_ui_status(void)
{
}
