// The disk image layer: image records, dispatch on the device kind (file image or real
// drive), the sectors per track of the zoned formats, the speed zones, and the layer's
// life cycle.
#include "media/diskimage/diskimage.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/fsimage.h"
#include "media/diskimage/fsimage_gcr.h"
#include "media/diskimage/realimage.h"

namespace {

// LOG_ERR doubles as "not opened yet": disk_image_init opens the log only while this value is
// still there, so a repeated init keeps the first log.
log_t disk_image_log = LOG_ERR;

// Fails each read with -1, so that code calling through the hook table needs no test for a missing
// function.
int no_real_drive_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    (void)unit;
    (void)track;
    (void)sector;
    (void)buf;
    return -1;
}

const disk_image_machine_hooks_t no_machine_hooks = {
    .bus_lib_read_sector = no_real_drive_read_sector,
};

// Never null: the setter puts no_machine_hooks back for a null or incomplete table. The caller's
// pointer is kept, not a copy, so a registered table must stay alive while it is in use.
const disk_image_machine_hooks_t *machine_hooks = &no_machine_hooks;

bool is_file_image(const disk_image_t *image)
{
    return image->device == DISK_IMAGE_DEVICE_FS;
}

bool is_real_drive(const disk_image_t *image)
{
    return image->device == DISK_IMAGE_DEVICE_REAL;
}

// Only logs; each caller picks its own failure value, or leaves the record as it is.
void unknown_device(const disk_image_t *image)
{
    log_error(disk_image_log, "Unknow image device %i.", image->device);
}

// The cast is unchecked, so this holds only for a record of device kind 0. A null media comes back
// as a null pointer, which the caller must test before using a field.
fsimage_t *fsimage_of(const disk_image_t *image)
{
    return static_cast<fsimage_t *>(image->media);
}

// A file image whose media record exists; the others are refused like an unknown device.
bool file_image_ready(const disk_image_t *image)
{
    // Media is still null when disk_image_media_create has not run, or after
    // disk_image_media_destroy.
    if (!is_file_image(image) || image->media == nullptr) {
        unknown_device(image);
        return false;
    }
    return true;
}

// Decided by the type's row in the format table, so the type must be set already, by the probe or
// by the owner. A type without a row counts as not GCR.
bool holds_gcr_tracks(const disk_image_t *image)
{
    const diskformat_t *format = diskformat_by_type(image->type);
    return format != nullptr && format->gcr;
}

void log_unit(const disk_image_t *image, log_t log, unsigned int unit, const char *type, const char *what)
{
    // Attach and detach messages are skipped silently for real drives and for images without
    // media, since there is no file name to report.
    if (image == nullptr || !is_file_image(image) || image->media == nullptr) {
        return;
    }
    const char *name = fsimage_of(image)->name;
    log_message(log, "Unit %d: %s disk image %s: %s.", static_cast<int>(unit), type != nullptr ? type : "", what,
                name != nullptr ? name : "");
}

} // namespace

// ---- Machine hooks ------------------------------------------------------------------------

void disk_image_set_machine_hooks(const disk_image_machine_hooks_t *hooks)
{
    // A table without its read function counts as no table, which keeps the function pointer
    // callable at all times.
    machine_hooks = (hooks != nullptr && hooks->bus_lib_read_sector != nullptr) ? hooks : &no_machine_hooks;
}

const disk_image_machine_hooks_t *disk_image_machine_hooks(void)
{
    return machine_hooks;
}

// ---- Records ------------------------------------------------------------------------------

disk_image_t *disk_image_new(void)
{
    // Zeroed memory means device kind 0 (a file image), type 0 (X64), no media and no track store.
    // The owner sets the device and then calls disk_image_media_create.
    return static_cast<disk_image_t *>(lib_calloc(1, sizeof(disk_image_t)));
}

void disk_image_destroy(disk_image_t *image)
{
    // Frees the record alone. Media still attached would be lost, so disk_image_media_destroy
    // comes first.
    lib_free(image);
}

void disk_image_media_create(disk_image_t *image)
{
    // The device kind must be set before this call, as it decides what is allocated. The zeroed
    // fsimage_t starts closed, without a name or error information. An old media pointer is
    // overwritten and not freed.
    if (is_file_image(image)) {
        image->media = lib_calloc(1, sizeof(fsimage_t));
    } else if (is_real_drive(image)) {
        image->media = nullptr;
    } else {
        unknown_device(image);
    }
}

void disk_image_media_destroy(disk_image_t *image)
{
    // Real drives end here too, because their media is null.
    if (image == nullptr || image->media == nullptr) {
        return;
    }
    if (is_file_image(image)) {
        // The strings and tables the media owns go before the media itself. The file is not closed
        // here, so an open image needs disk_image_close first.
        fsimage_t *fsimage = fsimage_of(image);
        fsimage_error_info_destroy(fsimage);
        lib_free(fsimage->name);
        lib_free(fsimage);
        // Cleared so that a second call returns at the top and does not free the media again.
        image->media = nullptr;
    } else {
        unknown_device(image);
    }
}

void disk_image_fsimage_name_set(disk_image_t *image, char *name)
{
    // No check is made here: the image must be a file image with media. disk_image_name_set is the
    // entry that tests this.
    fsimage_t *fsimage = fsimage_of(image);
    // Setting the pointer already held must not free it, or the record would keep a dangling name.
    if (fsimage->name != name) {
        lib_free(fsimage->name);
    }
    fsimage->name = name;
}

void disk_image_name_set(disk_image_t *image, char *name)
{
    // When the image is refused, the string is not taken over and still belongs to the caller.
    if (file_image_ready(image)) {
        disk_image_fsimage_name_set(image, name);
    }
}

const char *disk_image_fsimage_name_get(const disk_image_t *image)
{
    return image->media != nullptr ? fsimage_of(image)->name : nullptr;
}

FILE *disk_image_fsimage_fd_get(const disk_image_t *image)
{
    return image->media != nullptr ? fsimage_of(image)->fd : nullptr;
}

// ---- Dispatch -----------------------------------------------------------------------------

int disk_image_open(disk_image_t *image)
{
    // Real drives are sorted out first, here and in the calls below: they have no media, so
    // file_image_ready would refuse them.
    if (is_real_drive(image)) {
        return realimage_open(image);
    }
    return file_image_ready(image) ? fsimage_open(image) : -1;
}

int disk_image_close(disk_image_t *image)
{
    // Closing no image counts as success; the open, read and write calls need a real record.
    if (image == nullptr) {
        return 0;
    }
    if (is_real_drive(image)) {
        return realimage_close(image);
    }
    return file_image_ready(image) ? fsimage_close(image) : -1;
}

int disk_image_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (is_real_drive(image)) {
        return realimage_read_sector(image, buf, track, sector);
    }
    return file_image_ready(image) ? fsimage_read_sector(image, buf, track, sector) : -1;
}

int disk_image_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (is_real_drive(image)) {
        return realimage_write_sector(image, buf, track, sector);
    }
    return file_image_ready(image) ? fsimage_write_sector(image, buf, track, sector) : -1;
}

int disk_image_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector)
{
    if (!is_file_image(image)) {
        return 0;
    }
    // Works from the type and track count alone, so neither media nor an open file is needed.
    return fsimage_check_sector(image, track, sector);
}

int disk_image_write_track(disk_image_t *image, unsigned int track, unsigned int size, const uint8_t *speed_zone,
                           const uint8_t *data)
{
    // An image without media is logged as an unknown device, while one of a format without GCR
    // tracks gets -1 without a message.
    if (!file_image_ready(image) || !holds_gcr_tracks(image)) {
        return -1;
    }
    return fsimage_gcr_write_track(image, track, size, speed_zone, data);
}

int disk_image_read_image(disk_image_t *image)
{
    if (!file_image_ready(image) || !holds_gcr_tracks(image)) {
        return -1;
    }
    return fsimage_gcr_read_image(image);
}

void disk_image_attach_log(const disk_image_t *image, log_t log, unsigned int unit, const char *type)
{
    log_unit(image, log, unit, type, "attached");
}

void disk_image_detach_log(const disk_image_t *image, log_t log, unsigned int unit, const char *type)
{
    log_unit(image, log, unit, type, "detached");
}

int disk_image_create(const char *name, unsigned int type)
{
    return fsimage_create(name, type);
}

// ---- Tables -------------------------------------------------------------------------------

unsigned int disk_image_sector_per_track(unsigned int format, unsigned int track)
{
    // The zoned formats only: a 1581's tracks all have 40 sectors, and it asks no table.
    const diskformat_t *f = diskformat_by_type(format);
    if (f == nullptr || !f->zoned) {
        log_message(disk_image_log, "Unknown disk type %i.  Cannot calculate sectors per track", format);
        return 0;
    }
    // Track 0 gives 0 without a message, unlike a track past the end.
    if (track == 0) {
        return 0;
    }
    // The limit is the format's largest track count, not that of one image, so a 35-track D64 does
    // not narrow it.
    if (track > f->max_tracks) {
        log_message(disk_image_log, "Track %i exceeds sector map.", track);
        return 0;
    }
    return diskformat_sectors(f, track);
}

// Takes an index, one less than the track number: track 18 is index 17 and gives zone 2.
unsigned int disk_image_speed_map_1541(unsigned int track)
{
    // Track indexes 0-16 zone 3, 17-23 zone 2, 24-29 zone 1, from 30 zone 0.
    return track < 17 ? 3 : track < 24 ? 2 : track < 30 ? 1 : 0;
}

unsigned int disk_image_speed_map_1571(unsigned int track)
{
    // The second side repeats the zones of the first: index 35 becomes 0 and gives zone 3, index
    // 69 becomes 34 and gives zone 0.
    return disk_image_speed_map_1541(track < 35 ? track : track - 35);
}

// ---- Life cycle ---------------------------------------------------------------------------

void disk_image_init(void)
{
    if (disk_image_log == LOG_ERR) {
        disk_image_log = log_open("Disk Access");
    }
    fsimage_create_init();
    fsimage_init();
    fsimage_gcr_init();
    fsimage_probe_init();
    realimage_init();
}

int disk_image_resources_init(void)
{
    return 0;
}

int disk_image_cmdline_options_init(void)
{
    return 0;
}

void disk_image_shutdown(void)
{
}
