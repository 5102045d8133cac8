// The head of a true drive over the half-tracks of its GCR store, the write-back of a
// changed track into the attached image (sectors decoded out of the GCR, or a whole G64
// track), the growth of a 35-track D64 to 40 tracks under the unit's extend policy, the
// 1571's side switch, the hand-over of a fast load from autostart, and the status bar's
// LED duty and head position of each unit.
#include <cstring>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "framework/startup_flags.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/diskimage.h"
#include "media/diskimage/gcr.h"
#include "system/ui_contract.h"

namespace {

// The track store's row of a half-track. Types without a highest half-track (the 1581 and
// the IEEE-488 drives) may put the head beyond the store: the row stays inside it.
unsigned int store_row(int half_track)
{
    const int row = half_track / 2 - 1;
    return row < 0 ? 0u : row >= GCR_MAX_TRACKS ? GCR_MAX_TRACKS - 1u : static_cast<unsigned int>(row);
}

bool is_1571(unsigned int type)
{
    return type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

bool has_1541_ram_layout(unsigned int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1570 || is_1571(type);
}

void log_sector_error(drive_t *drive, const char *format, unsigned int t, unsigned int s)
{
    log_error(drive->log, format, static_cast<int>(t), static_cast<int>(s));
}

// Decodes each sector of track t out of the current row and writes it into the image.
void write_back_sectors(drive_t *drive, unsigned int t, unsigned int sectors)
{
    for (unsigned int s = 0; s < sectors; s++) {
        uint8_t *header = gcr_find_sector_header(t, s, drive->gcr_track, drive->gcr_track_size);
        if (header == nullptr) {
            log_sector_error(drive, "Could not find header of T:%d S:%d.", t, s);
            continue;
        }
        uint8_t *data = gcr_find_sector_data(header, drive->gcr_track, drive->gcr_track_size);
        if (data == nullptr) {
            log_sector_error(drive, "Could not find data sync of T:%d S:%d.", t, s);
            continue;
        }
        uint8_t block[GCR_DATA_BLOCK_SIZE];
        gcr_convert_gcr_to_sector(block, data, drive->gcr_track, drive->gcr_track_size);
        if (block[0] != 0x07) {
            log_sector_error(drive, "Could not find data block id of T:%d S:%d.", t, s);
            continue;
        }
        if (disk_image_write_sector(drive->image, block + 1, t, s) < 0) {
            log_sector_error(drive, "Could not update T:%d S:%d.", t, s);
        }
    }
}

// The rule for a track beyond the end of an image that may grow (a D64 or X64): true when
// the track may be written (the image has grown to the format's extended size, 40 tracks,
// or the policy writes without growing).
bool may_write_beyond_end(drive_t *drive, unsigned int t, const diskformat_t *format)
{
    if (t > format->extend_tracks) {
        return false;  // growth stops there
    }
    switch (drive->extend_policy) {
    case 0:
        drive->ask_extend = 1;
        return false;
    case 1:
        if (!drive->ask_extend) {
            return false;
        }
        if (!ui_ask_extend_image()) {
            drive->ask_extend = 0;
            return false;
        }
        drive_extend_disk_image(drive);
        return true;
    case 2:
        drive->ask_extend = 1;
        drive_extend_disk_image(drive);
        return true;
    default:
        return true;
    }
}

} // namespace

// ---- Head movement ------------------------------------------------------------------------------

void drive_update_track_size(drive_t *drive)
{
    drive->gcr_track_size = drive->gcr != nullptr ? drive->gcr->track_size[store_row(drive->half_track)] : 0;
}

// Within the type's half-tracks; the head keeps its angular position on the new track.
void drive_set_half_track(int num, drive_t *drive)
{
    const unsigned int type = drive->type;
    if ((type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1570
         || type == DRIVE_TYPE_2031)
        && num > 84) {
        num = 84;
    }
    if (is_1571(type) && num > 140) {
        num = 140;
    }
    if (num < 2) {
        num = 2;
    }
    drive->half_track = num;
    if (drive->gcr == nullptr) {
        drive->gcr_track_size = 0;
        return;
    }
    const unsigned int row = store_row(num);
    drive->gcr_track = drive->gcr->data + row * GCR_MAX_TRACK_SIZE;
    const uint32_t size = drive->gcr->track_size[row];
    drive->gcr_head_offset = drive->gcr_track_size != 0
                                 ? static_cast<uint32_t>(static_cast<uint64_t>(size) * drive->gcr_head_offset
                                                         / drive->gcr_track_size)
                                 : 0;
    drive->gcr_bit_shift = 0;
    drive_update_track_size(drive);
}

void drive_move_head(int step, drive_t *drive)
{
    drive_gcr_data_writeback(drive);
    if (is_1571(drive->type) && drive->half_track + step == 71) {
        return;  // the two sides do not meet
    }
    drive_set_half_track(drive->half_track + step, drive);
}

void drive_set_1571_side(int side, drive_t *drive)
{
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
    drive_gcr_data_writeback(drive);
    drive->side = side;
    int h = drive->half_track;
    if (h > 70) {
        h -= 70;
    }
    drive_set_half_track(h + 70 * side, drive);
}

// ---- Write-back -----------------------------------------------------------------------------------

void drive_gcr_data_writeback(drive_t *drive)
{
    disk_image_t *image = drive->image;
    if (image == nullptr || !drive->gcr_dirty || drive->gcr == nullptr) {
        return;
    }
    const unsigned int t = static_cast<unsigned int>(drive->half_track / 2);

    const diskformat_t *format = diskformat_by_type(image->type);
    if (format != nullptr && format->gcr) {
        const unsigned int row = store_row(drive->half_track);
        disk_image_write_track(image, t, drive->gcr->track_size[row], drive->gcr->speed_zone,
                               drive->gcr->data + row * GCR_MAX_TRACK_SIZE);
        drive->gcr_dirty = 0;
        return;
    }

    unsigned int sectors = 0;  // the formats a true drive does not write get none
    if (format != nullptr && format->true_drive_writes) {
        if (format->extend_tracks != 0) {
            // Every track the format can have: 40 by growing, and 41-42 of an image that has them.
            if (t > format->max_tracks) {
                return;
            }
            if (image->tracks < t && !may_write_beyond_end(drive, t, format)) {
                return;
            }
        } else if (t > driveimage_surface_tracks(image, drive->type)) {
            // A track off the drive's surface (beyond the first side of a double-sided disk in
            // a single-sided drive) is no track of the image.
            drive->gcr_dirty = 0;
            return;
        }
        sectors = disk_image_sector_per_track(image->type, t);
    }
    drive->gcr_dirty = 0;
    write_back_sectors(drive, t, sectors);
}

void drive_gcr_data_writeback_all(void)
{
    for (drive_context_t *drv : drive_context) {
        drive_gcr_data_writeback(drv->drive);
    }
}

// 40 tracks: the new sectors are written as zeros (the image layer moves any error
// information behind them).
void drive_extend_disk_image(drive_t *drive)
{
    disk_image_t *image = drive->image;
    const diskformat_t *format = image != nullptr ? diskformat_by_type(image->type) : nullptr;
    if (format == nullptr || format->extend_tracks == 0 || image->tracks >= format->extend_tracks) {
        return;
    }
    // Only the tracks the disk lacks start empty; its own keep what they hold.
    const unsigned int old_tracks = image->tracks;
    image->tracks = format->extend_tracks;
    static const uint8_t zero[256] = {};
    for (unsigned int t = old_tracks + 1; t <= format->extend_tracks; t++) {
        for (unsigned int s = 0; s < diskformat_sectors(format, t); s++) {
            if (disk_image_write_sector(image, zero, t, s) < 0) {
                log_sector_error(drive, "Could not update T:%d S:%d.", t, s);
                if (t == old_tracks + 1 && s == 0) {
                    image->tracks = old_tracks;  // the file did not grow: neither does the disk
                    return;
                }
            }
        }
    }
}

// ---- Hand-over from autostart (unit 8) ----------------------------------------------------------

void drive_set_disk_memory(const uint8_t *id, unsigned int track, unsigned int sector, drive_context_t *drv)
{
    if (!has_1541_ram_layout(drv->drive->type)) {
        return;
    }
    uint8_t *ram = drv->cpud->ram;
    ram[0x12] = ram[0x16] = id[0];
    ram[0x13] = ram[0x17] = id[1];
    ram[0x18] = static_cast<uint8_t>(track);
    ram[0x19] = static_cast<uint8_t>(sector);
    ram[0x22] = static_cast<uint8_t>(track);
}

void drive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer, drive_context_t *drv)
{
    (void)sector;
    drive_t *drive = drv->drive;
    drive_gcr_data_writeback(drive);
    drive_set_half_track(static_cast<int>(track) * 2, drive);
    if (has_1541_ram_layout(drive->type)) {
        std::memcpy(drv->cpud->ram + 0x400, buffer, 256);
    }
}

// ---- Status display ---------------------------------------------------------------------------------

void drive_update_ui_status(void)
{
    if (console_mode || ksid_mode) {
        return;
    }
    const bool dual = drive_context[0]->drive->enabled && drive_check_dual(drive_context[0]->drive->type);
    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        const unsigned int index = drv->unit;
        if (!drive->enabled && !(index == 1 && dual)) {
            continue;
        }
        const int shown_led = drive->idle_method == 1 ? 0 : drive->led_status;
        const CLOCK now = *drive->clock;
        if (drive->led_status) {
            drive->led_active_ticks += now - drive->led_change_clock;
        }
        drive->led_change_clock = now;
        const CLOCK old_ui_clock = drive->led_ui_clock;
        drive->led_ui_clock = now;
        const CLOCK d = now - old_ui_clock;
        if (d != 0) {
            const uint32_t duty = static_cast<uint32_t>(static_cast<uint64_t>(drive->led_active_ticks) * 1000u / d);
            drive->led_active_ticks = 0;
            if (static_cast<int>(duty) != drive->led_shown_duty || shown_led != drive->shown_led_status) {
                ui_display_drive_led(static_cast<int>(index), duty);
                drive->led_shown_duty = static_cast<int>(duty);
                drive->shown_led_status = shown_led;
            }
        }
        if (drive->half_track != drive->shown_half_track) {
            drive->shown_half_track = drive->half_track;
            const unsigned int base = (index <= 1 && dual) ? 0 : 8;
            ui_display_drive_track(index, base, static_cast<unsigned int>(drive->half_track));
        }
    }
}
