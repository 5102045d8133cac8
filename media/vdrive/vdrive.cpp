// The virtual drive's records: set-up and shutdown of a drive, its geometry per format, the
// attach and detach of images, sector access and the last sector a sequential read loaded.
#include "media/vdrive/vdrive.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/cbmdos.h"

namespace {

// LOG_ERR marks a log that is not open yet. vdrive_init opens a log only in that state, so calling
// it again keeps the logs it has.
log_t vdrive_log = LOG_ERR;
log_t vdrive_snapshot_log = LOG_ERR;

unsigned int last_read_track;
unsigned int last_read_sector;
uint8_t last_read_buffer[256];

// Where the format's DOS keeps the BAM and the directory.
void set_geometry(vdrive_t *vdrive, const diskformat_t *format)
{
    const diskformat_dos_t &dos = format->dos;
    vdrive->bam_track = dos.bam_track;
    vdrive->bam_sector = dos.bam_sector;
    vdrive->bam_name = dos.name_offset;
    vdrive->bam_id = dos.id_offset;
    vdrive->dir_track = dos.dir_track;
    vdrive->dir_sector = dos.dir_sector;
}

// Drops a channel's memory without closing its file, so nothing is written to the image. The
// pointers are cleared because set-up and shutdown may both come past the same channel.
void free_channel(vdrive_channel_t *channel)
{
    vdrive_rel_free(channel);
    lib_free(channel->buffer);
    channel->buffer = nullptr;
    lib_free(channel->slot);
    channel->slot = nullptr;
    channel->mode = BUFFER_NOT_IN_USE;
}

} // namespace

void vdrive_init(void)
{
    if (vdrive_log == LOG_ERR) {
        vdrive_log = log_open("VDrive");
    }
    if (vdrive_snapshot_log == LOG_ERR) {
        vdrive_snapshot_log = log_open("VDriveSnapshot");
    }
    vdrive_iec_init();
    vdrive_command_init();
    vdrive_dir_init();
    vdrive_internal_init();
    vdrive_rel_init();
}

log_t vdrive_get_log(void)
{
    return vdrive_log;
}

log_t vdrive_get_snapshot_log(void)
{
    return vdrive_snapshot_log;
}

// The record must be zero-filled before its first set-up: the channels' pointers are freed here,
// so each has to be null or own its memory. Later calls may reuse the record as it stands.
int vdrive_device_setup(vdrive_t *vdrive, unsigned int unit)
{
    vdrive->unit = unit;
    // A channel still holding a buffer (a "#" buffer opened without an image) lets it go.
    for (unsigned int i = 0; i < 15; i++) {
        free_channel(&vdrive->channels[i]);
    }
    vdrive_channel_t *command = &vdrive->channels[15];
    command->mode = BUFFER_COMMAND_CHANNEL;
    // The loop above stops at channel 14, so the command channel keeps its buffer from an earlier
    // set-up, and a new one is allocated only the first time or after a shutdown.
    if (command->buffer == nullptr) {
        command->buffer = static_cast<uint8_t *>(lib_malloc(256));
    }
    std::memset(command->buffer, 0, 256);
    command->readmode = 0;
    // A drive that is set up again is a fresh drive: its power-on message is not held back
    // by an error nobody read.
    vdrive->last_error = 0;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_DOS_VERSION, 0, 0);
    return 0;
}

void vdrive_device_shutdown(vdrive_t *vdrive)
{
    if (vdrive == nullptr) {
        return;
    }
    // Takes in channel 15 as well, whose buffer set-up would have kept. The drive record and its
    // image pointer are left to the caller.
    for (vdrive_channel_t &channel : vdrive->channels) {
        free_channel(&channel);
    }
}

void vdrive_close_all_channels(vdrive_t *vdrive)
{
    for (unsigned int i = 0; i < 16; i++) {
        const unsigned int mode = vdrive->channels[i].mode;
        // The command channel is passed over and keeps its mode, so errors can still be reported
        // once the files are closed.
        if (mode != BUFFER_NOT_IN_USE && mode != BUFFER_COMMAND_CHANNEL) {
            vdrive_iec_close(vdrive, i);
        }
    }
}

int vdrive_attach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    vdrive->unit = unit;
    const diskformat_t *format = diskformat_by_type(image->type);
    if (format == nullptr) {
        return -1;
    }
    // Must be set before the block count below, because vdrive_get_max_sectors finds the format
    // through this layout and not through the image.
    vdrive->image_format = format->dos.layout;
    // A G64's DOS uses the 35 tracks of a standard disk, whatever the image holds.
    vdrive->num_tracks = format->gcr ? format->tracks : image->tracks;
    disk_image_attach_log(image, vdrive_log, unit, format->name);
    set_geometry(vdrive, format);
    vdrive->num_blocks = 0;
    // Adds up the blocks of all tracks in use, which later bounds the chain walks. A standard
    // 35-track 1541 disk comes to 683.
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        const int sectors = vdrive_get_max_sectors(vdrive, t);
        // A result of -1 for an unknown layout counts as no sectors; added as it is, it would
        // lower the unsigned total.
        vdrive->num_blocks += sectors > 0 ? static_cast<unsigned int>(sectors) : 0;
    }
    // The BAM reader is handed just the drive, so the image has to be in place before the call.
    vdrive->image = image;
    if (vdrive_bam_read_bam(vdrive) != 0) {
        log_error(vdrive_log, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    if (image == nullptr) {
        return;
    }
    const diskformat_t *format = diskformat_by_type(image->type);
    if (format == nullptr) {
        return;
    }
    disk_image_detach_log(image, vdrive_log, unit, format->name);
    // Closing comes before the image pointer is cleared, because without an image
    // vdrive_write_sector fails and a file being closed could not be finished. The image itself is
    // not closed here and remains the caller's.
    vdrive_close_all_channels(vdrive);
    vdrive->image = nullptr;
}

int vdrive_get_max_sectors(const vdrive_t *vdrive, unsigned int track)
{
    const diskformat_t *format = diskformat_by_layout(vdrive->image_format);
    if (format == nullptr) {
        log_message(vdrive_log, "Unknown disk type %i.  Cannot calculate max sectors",
                    static_cast<int>(vdrive->image_format));
        return -1;
    }
    if (!format->zoned) {
        return format->zones[0].sectors;  // the 1581: every track alike
    }
    return static_cast<int>(disk_image_sector_per_track(format->type, track));
}

unsigned int vdrive_calculate_disk_half(unsigned int image_format)
{
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1571: return 52;
        case VDRIVE_IMAGE_FORMAT_1581: return 40;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250: return 39;
        // The 1541 and 2040 layouts end up here, as does any unknown value, so this function has
        // no error result.
        default: return 22;
    }
}

// The buffer handed out is the shared one and not a copy: the next vdrive_set_last_read, for
// whichever drive, changes its contents under the caller.
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, uint8_t **buffer)
{
    *track = last_read_track;
    *sector = last_read_sector;
    *buffer = last_read_buffer;
}

void vdrive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer)
{
    last_read_track = track;
    last_read_sector = sector;
    // Copies a whole sector, so the source must hold 256 bytes. The caller may reuse its own
    // buffer afterwards, but must not pass in the one from vdrive_get_last_read, as memcpy does
    // not allow overlap.
    std::memcpy(last_read_buffer, buffer, 256);
}

int vdrive_read_sector(vdrive_t *vdrive, uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    const int result = disk_image_read_sector(vdrive->image, buf, track, sector);
    // A positive result is already a DOS error number and passes unchanged, while a negative one
    // becomes 74, since vdrive_command_set_error takes an unsigned code.
    return result < 0 ? CBMDOS_IPE_NOT_READY : result;
}

int vdrive_write_sector(vdrive_t *vdrive, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return -1;
    }
    // Unlike the read, this does not keep the DOS error number: whatever is not 0 becomes -1.
    return disk_image_write_sector(vdrive->image, buf, track, sector) == 0 ? 0 : -1;
}

// A chain without a repeat cannot have more blocks than the disk, so passing num_blocks proves a
// loop. This only reports it; the caller has to end the walk itself.
void vdrive_chain_loop(vdrive_t *vdrive, const char *what, unsigned int track, unsigned int sector)
{
    log_error(vdrive_log, "Unit %u: the %s chain passes %u blocks at %u/%u: it loops.", vdrive->unit, what,
              vdrive->num_blocks, track, sector);
    vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
}
