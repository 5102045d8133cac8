// The GCR disk attach of the true drives. A sector image is encoded track by track into
// the unit's track store, with the image's error information showing as the drive would
// find it on a real disk (no SYNC, a wrong block id or checksum, a changed header); a G64
// brings its tracks as they are. Whatever refuses the image changes nothing in the drive.
#include "drive/driveimage.h"

#include <cstring>
#include <initializer_list>

#include "drive/rotation.h"
#include "framework/log.h"
#include "media/cbmdos.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/diskimage.h"
#include "media/diskimage/gcr.h"

namespace {

log_t driveimage_log = LOG_ERR;

// GCR bytes of a track in each speed zone.
constexpr uint32_t zone_track_size[4] = { 6250, 6666, 7142, 7692 };

bool type_in(unsigned int type, std::initializer_list<unsigned int> types)
{
    for (unsigned int t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

bool double_sided(unsigned int drive_type)
{
    return drive_type == DRIVE_TYPE_1571 || drive_type == DRIVE_TYPE_1571CR;
}

// Whether a drive of the type takes an image of the format. A drive with one head takes a
// double-sided disk too and reads its first side.
bool drive_takes(const diskformat_t *format, unsigned int drive_type)
{
    if (format == nullptr) {
        return false;
    }
    switch (format->drives) {
    case DISKFORMAT_DRIVES_1541:
        return type_in(drive_type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570,
                                     DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_2031, DRIVE_TYPE_2040,
                                     DRIVE_TYPE_3040, DRIVE_TYPE_4040 });
    case DISKFORMAT_DRIVES_1581:
        return drive_type == DRIVE_TYPE_1581;
    case DISKFORMAT_DRIVES_8050:
        return type_in(drive_type, { DRIVE_TYPE_1001, DRIVE_TYPE_8050, DRIVE_TYPE_8250 });
    }
    return false;
}

// The formats whose disks this module turns into GCR tracks (the others go to the drives'
// floppy controllers); the attach and detach lines give their names.
bool encoded_here(const diskformat_t *format)
{
    return format != nullptr && format->drives == DISKFORMAT_DRIVES_1541;
}

// What every attach notes for the disk-change sensor and the extend question.
void note_attach(drive_t *drive, const disk_image_t *image)
{
    drive->read_only = image->read_only ? 1 : 0;
    drive->attach_clock = *drive->clock;
    if (drive->detach_clock != 0) {
        drive->attach_detach_clock = *drive->clock;
    }
    drive->ask_extend = 1;
}

void set_track_sizes(drive_t *drive, unsigned int rows, unsigned int (*zone_of)(unsigned int))
{
    gcr_t *gcr = drive->gcr;
    for (unsigned int row = 0; row < rows; row++) {
        const unsigned int zone = zone_of(row) & 3;
        gcr->track_size[row] = zone_track_size[zone];
        std::memset(gcr->speed_zone + row * GCR_MAX_TRACK_SIZE, static_cast<int>(zone), GCR_MAX_TRACK_SIZE);
    }
}

// Track t of the image into row t - 1 of the store.
void encode_track(drive_t *drive, disk_image_t *image, unsigned int t)
{
    gcr_t *gcr = drive->gcr;
    uint8_t *row = gcr->data + (t - 1) * GCR_MAX_TRACK_SIZE;
    const uint32_t length = gcr->track_size[t - 1];
    std::memset(row, 0xff, GCR_MAX_TRACK_SIZE);
    const unsigned int sectors = disk_image_sector_per_track(image->type, t);
    for (unsigned int s = 0; s < sectors; s++) {
        uint8_t block[GCR_DATA_BLOCK_SIZE];
        const int rc = disk_image_read_sector(image, block + 1, t, s);
        if (rc < 0) {
            log_error(drive->log, "Cannot read T:%d S:%d from disk image.", static_cast<int>(t), static_cast<int>(s));
            continue;
        }
        if (rc == CBMDOS_IPE_READ_ERROR_SYNC) {
            std::memset(row, 0x00, GCR_MAX_TRACK_SIZE);
            return;
        }
        block[0] = rc == CBMDOS_IPE_READ_ERROR_DATA ? 0xff : 0x07;
        uint8_t checksum = 0;
        for (int i = 1; i <= 256; i++) {
            checksum ^= block[i];
        }
        block[257] = rc == CBMDOS_IPE_READ_ERROR_CHK ? static_cast<uint8_t>(~checksum) : checksum;
        block[258] = 0;
        block[259] = 0;
        const uint32_t offset = length * s / sectors;
        gcr_convert_sector_to_gcr(block, row + offset, t, s, drive->disk_id[0], drive->disk_id[1],
                                  static_cast<unsigned int>(rc));
    }
}

} // namespace

void driveimage_init(void)
{
    if (driveimage_log == LOG_ERR) {
        driveimage_log = log_open("DriveImage");
    }
}

void driveimage_init_track_sizes(drive_t *drive)
{
    if (drive->gcr != nullptr) {
        set_track_sizes(drive, 42, disk_image_speed_map_1541);
    }
}

unsigned int driveimage_surface_tracks(const struct disk_image_s *image, unsigned int drive_type)
{
    const diskformat_t *format = diskformat_by_type(image->type);
    unsigned int tracks = image->tracks;
    if (encoded_here(format) && format->sides == 2 && !double_sided(drive_type)) {
        tracks /= 2;  // the first side
    }
    return tracks < GCR_MAX_TRACKS ? tracks : GCR_MAX_TRACKS;
}

int driveimage_attach(struct disk_image_s *image, unsigned int unit)
{
    if (unit < 8 || unit > 11 || image == nullptr) {
        return -1;
    }
    drive_t *drive = drive_context[unit - 8]->drive;
    const diskformat_t *format = diskformat_by_type(image->type);
    if (!drive_takes(format, drive->type)) {
        return -1;
    }
    if (!encoded_here(format)) {
        // Served by the drive's floppy controller; the drive keeps its sensor's records.
        note_attach(drive, image);
        return -1;
    }
    if (drive->gcr == nullptr) {
        return -1;  // the drives never started
    }

    if (format->gcr) {
        gcr_t *const old_store = image->gcr;
        image->gcr = drive->gcr;
        if (disk_image_read_image(image) < 0) {
            image->gcr = old_store;
            return -1;
        }
        note_attach(drive, image);
        disk_image_attach_log(image, driveimage_log, unit, format->name);
        drive->image = image;
        // The head stays where it is, on the new disk's track and its length.
        drive_set_half_track(drive->half_track, drive);
        drive->gcr_image_loaded = 1;
        return 0;
    }

    // The disk ID first: an image whose directory header cannot be read is not taken.
    uint8_t header[256];
    if (disk_image_read_sector(image, header, format->dos.bam_track, format->dos.bam_sector) < 0) {
        return -1;
    }
    note_attach(drive, image);
    disk_image_attach_log(image, driveimage_log, unit, format->name);
    drive->image = image;
    image->gcr = drive->gcr;
    drive->disk_id[0] = header[format->dos.id_offset];
    drive->disk_id[1] = header[format->dos.id_offset + 1];

    const unsigned int type = drive->type;
    if (type_in(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570, DRIVE_TYPE_2031 })) {
        driveimage_init_track_sizes(drive);
    }
    if (type_in(type, { DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_2031 })) {
        set_track_sizes(drive, 70, disk_image_speed_map_1571);
    }
    drive_set_half_track(drive->half_track, drive);

    // The image's tracks on this drive's surface; the rows beyond them hold no disk (a
    // double-sided disk's second side is no part of a single-sided drive's surface).
    const unsigned int tracks = driveimage_surface_tracks(image, type);
    for (unsigned int t = 1; t <= tracks; t++) {
        encode_track(drive, image, t);
    }
    std::memset(drive->gcr->data + tracks * GCR_MAX_TRACK_SIZE, 0x00, (GCR_MAX_TRACKS - tracks) * GCR_MAX_TRACK_SIZE);
    drive->gcr_image_loaded = 1;
    return 0;
}

int driveimage_detach(struct disk_image_s *image, unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        return -1;
    }
    drive_t *drive = drive_context[unit - 8]->drive;
    if (image == nullptr || drive->image != image) {
        return 0;  // not this drive's disk
    }
    const diskformat_t *format = diskformat_by_type(image->type);
    if (!encoded_here(format)) {
        return -1;
    }
    disk_image_detach_log(image, driveimage_log, unit, format->name);
    drive_gcr_data_writeback(drive);
    if (drive->gcr != nullptr) {
        std::memset(drive->gcr->data, 0x00, sizeof drive->gcr->data);
    }
    drive->detach_clock = *drive->clock;
    drive->gcr_image_loaded = 0;
    drive->read_only = 0;
    drive->image = nullptr;
    if (image->gcr == drive->gcr) {
        image->gcr = nullptr;
    }
    return 0;
}
