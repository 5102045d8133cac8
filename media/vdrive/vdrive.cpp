// The virtual drive's records: set-up and shutdown of a drive, its geometry per layout, the
// attach and detach of images, sector access and the last sector a sequential read loaded.
#include "media/vdrive/vdrive.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/cbmdos.h"

namespace {

log_t vdrive_log = LOG_ERR;
log_t vdrive_snapshot_log = LOG_ERR;

unsigned int last_read_track;
unsigned int last_read_sector;
uint8_t last_read_buffer[256];

// The kind name an image type is logged with; NULL for a type the drive does not take.
const char *kind_name(unsigned int type)
{
    switch (type) {
        case DISK_IMAGE_TYPE_X64: return "X64";
        case DISK_IMAGE_TYPE_G64: return "G64";
        case DISK_IMAGE_TYPE_D64: return "D64";
        case DISK_IMAGE_TYPE_D71: return "D71";
        case DISK_IMAGE_TYPE_D81: return "D81";
        case DISK_IMAGE_TYPE_D67: return "D67";
        case DISK_IMAGE_TYPE_D80: return "D80";
        case DISK_IMAGE_TYPE_D82: return "D82";
        default: return nullptr;
    }
}

void set_geometry(vdrive_t *vdrive)
{
    switch (vdrive->image_format) {
        case VDRIVE_IMAGE_FORMAT_1581:
            vdrive->bam_track = 40;
            vdrive->bam_sector = 0;
            vdrive->bam_name = 4;
            vdrive->bam_id = 22;
            vdrive->dir_track = 40;
            vdrive->dir_sector = 3;
            break;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250:
            vdrive->bam_track = 39;
            vdrive->bam_sector = 0;
            vdrive->bam_name = 6;
            vdrive->bam_id = 24;
            vdrive->dir_track = 39;
            vdrive->dir_sector = 1;
            break;
        default:
            vdrive->bam_track = 18;
            vdrive->bam_sector = 0;
            vdrive->bam_name = 144;
            vdrive->bam_id = 162;
            vdrive->dir_track = 18;
            vdrive->dir_sector = 1;
            break;
    }
}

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

int vdrive_device_setup(vdrive_t *vdrive, unsigned int unit)
{
    vdrive->unit = unit;
    // A channel still holding a buffer (a "#" buffer opened without an image) lets it go.
    for (unsigned int i = 0; i < 15; i++) {
        free_channel(&vdrive->channels[i]);
    }
    vdrive_channel_t *command = &vdrive->channels[15];
    command->mode = BUFFER_COMMAND_CHANNEL;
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
    for (vdrive_channel_t &channel : vdrive->channels) {
        free_channel(&channel);
    }
}

void vdrive_close_all_channels(vdrive_t *vdrive)
{
    for (unsigned int i = 0; i < 16; i++) {
        const unsigned int mode = vdrive->channels[i].mode;
        if (mode != BUFFER_NOT_IN_USE && mode != BUFFER_COMMAND_CHANNEL) {
            vdrive_iec_close(vdrive, i);
        }
    }
}

int vdrive_attach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    vdrive->unit = unit;
    switch (image->type) {
        case DISK_IMAGE_TYPE_X64:
        case DISK_IMAGE_TYPE_D64:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_1541;
            vdrive->num_tracks = image->tracks;
            break;
        case DISK_IMAGE_TYPE_G64:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_1541;
            vdrive->num_tracks = 35;
            break;
        case DISK_IMAGE_TYPE_D71:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_1571;
            vdrive->num_tracks = image->tracks;
            break;
        case DISK_IMAGE_TYPE_D81:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_1581;
            vdrive->num_tracks = image->tracks;
            break;
        case DISK_IMAGE_TYPE_D80:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_8050;
            vdrive->num_tracks = image->tracks;
            break;
        case DISK_IMAGE_TYPE_D82:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_8250;
            vdrive->num_tracks = image->tracks;
            break;
        case DISK_IMAGE_TYPE_D67:
            vdrive->image_format = VDRIVE_IMAGE_FORMAT_2040;
            vdrive->num_tracks = image->tracks;
            break;
        default:
            return -1;
    }
    disk_image_attach_log(image, vdrive_log, unit, kind_name(image->type));
    set_geometry(vdrive);
    vdrive->num_blocks = 0;
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        const int sectors = vdrive_get_max_sectors(vdrive, t);
        vdrive->num_blocks += sectors > 0 ? static_cast<unsigned int>(sectors) : 0;
    }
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
    const char *kind = kind_name(image->type);
    if (kind == nullptr) {
        return;
    }
    disk_image_detach_log(image, vdrive_log, unit, kind);
    vdrive_close_all_channels(vdrive);
    vdrive->image = nullptr;
}

int vdrive_get_max_sectors(const vdrive_t *vdrive, unsigned int track)
{
    switch (vdrive->image_format) {
        case VDRIVE_IMAGE_FORMAT_1541:
            return static_cast<int>(disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track));
        case VDRIVE_IMAGE_FORMAT_1571:
            return static_cast<int>(disk_image_sector_per_track(DISK_IMAGE_TYPE_D71, track));
        case VDRIVE_IMAGE_FORMAT_1581:
            return 40;
        case VDRIVE_IMAGE_FORMAT_8050:
            return static_cast<int>(disk_image_sector_per_track(DISK_IMAGE_TYPE_D80, track));
        case VDRIVE_IMAGE_FORMAT_8250:
            return static_cast<int>(disk_image_sector_per_track(DISK_IMAGE_TYPE_D80, track > 77 ? track - 77 : track));
        case VDRIVE_IMAGE_FORMAT_2040:
            return static_cast<int>(disk_image_sector_per_track(DISK_IMAGE_TYPE_D67, track));
        default:
            log_message(vdrive_log, "Unknown disk type %i.  Cannot calculate max sectors",
                        static_cast<int>(vdrive->image_format));
            return -1;
    }
}

unsigned int vdrive_calculate_disk_half(unsigned int image_format)
{
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1571: return 52;
        case VDRIVE_IMAGE_FORMAT_1581: return 40;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250: return 39;
        default: return 22;
    }
}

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
    std::memcpy(last_read_buffer, buffer, 256);
}

int vdrive_read_sector(vdrive_t *vdrive, uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    const int result = disk_image_read_sector(vdrive->image, buf, track, sector);
    return result < 0 ? CBMDOS_IPE_NOT_READY : result;
}

int vdrive_write_sector(vdrive_t *vdrive, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (vdrive->image == nullptr) {
        return -1;
    }
    return disk_image_write_sector(vdrive->image, buf, track, sector) == 0 ? 0 : -1;
}

void vdrive_chain_loop(vdrive_t *vdrive, const char *what, unsigned int track, unsigned int sector)
{
    log_error(vdrive_log, "Unit %u: the %s chain passes %u blocks at %u/%u: it loops.", vdrive->unit, what,
              vdrive->num_blocks, track, sector);
    vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
}
