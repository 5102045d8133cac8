// Channel 15 of the virtual drive: the error text with its rule that the first error after an
// OK wins, and the commands that format and validate a disk. The interpreter of the commands
// sent to the channel is not built yet: every command is answered with 03,UNIMPLEMENTED.
#include "media/vdrive/vdrive.h"

#include <cstdio>
#include <cstring>

#include "framework/log.h"
#include "media/cbmdos.h"

namespace {

log_t vdrive_command_log = LOG_ERR;

constexpr unsigned int max_command_length = 128;
constexpr unsigned int memory_read_reply = 4;  // not an error: the memory-read reply

bool track_valid(const vdrive_t *vdrive, unsigned int track)
{
    return track >= 1 && track <= vdrive->num_tracks;
}

// Walks every entry of the directory: entries not closed are dropped, closed files get their
// blocks allocated. 0 or the first error.
int validate_directory(vdrive_t *vdrive)
{
    uint8_t buffer[256];
    unsigned int track = vdrive->dir_track;
    unsigned int sector = vdrive->dir_sector;
    unsigned int walked = 0;
    while (track != 0) {
        if (++walked > vdrive->num_blocks) {
            vdrive_chain_loop(vdrive, "directory", track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        const int read = vdrive_read_sector(vdrive, buffer, track, sector);
        if (read != 0) {
            return read;
        }
        bool changed = false;
        for (unsigned int slot = 0; slot < 8; slot++) {
            uint8_t *entry = buffer + SLOT_SIZE * slot;
            if (entry[SLOT_TYPE_OFFSET] == 0) {
                continue;
            }
            if (!(entry[SLOT_TYPE_OFFSET] & CBMDOS_FT_CLOSED)) {
                entry[SLOT_TYPE_OFFSET] = 0;
                changed = true;
                continue;
            }
            int result = vdrive_bam_allocate_chain(vdrive, entry[SLOT_FIRST_TRACK], entry[SLOT_FIRST_SECTOR]);
            if (result == 0 && entry[SLOT_SIDE_TRACK] != 0) {
                result = vdrive_bam_allocate_chain(vdrive, entry[SLOT_SIDE_TRACK], entry[SLOT_SIDE_SECTOR]);
            }
            if (result != 0) {
                return result;
            }
        }
        if (changed && vdrive_write_sector(vdrive, buffer, track, sector) != 0) {
            return CBMDOS_IPE_WRITE_ERROR_VER;
        }
        track = buffer[0];
        sector = buffer[1];
    }
    return 0;
}

} // namespace

void vdrive_command_init(void)
{
    if (vdrive_command_log == LOG_ERR) {
        vdrive_command_log = log_open("VDriveCommand");
    }
}

void vdrive_command_set_error(vdrive_t *vdrive, unsigned int code, unsigned int track, unsigned int sector)
{
    if (code != CBMDOS_IPE_OK && vdrive->last_error != CBMDOS_IPE_OK) {
        return;
    }
    vdrive->last_error = code;
    vdrive_channel_t *p = &vdrive->channels[15];
    if (p->buffer == nullptr) {
        return;  // not set up
    }
    if (code == memory_read_reply) {
        std::memcpy(p->buffer, vdrive->mem_read_reply, vdrive->mem_read_length);
        p->length = vdrive->mem_read_length > 0 ? vdrive->mem_read_length - 1 : 0;
    } else {
        char text[256];
        const unsigned int shown_track = code == CBMDOS_IPE_DELETED ? vdrive->deleted_files : track;
        std::snprintf(text, sizeof text, "%02u,%s,%02u,%02u\r", code, cbmdos_errortext(code), shown_track, sector);
        const size_t length = std::strlen(text);
        std::memcpy(p->buffer, text, length);
        p->length = static_cast<unsigned int>(length - 1);
        if (code != CBMDOS_IPE_OK && code != CBMDOS_IPE_DOS_VERSION) {
            log_message(vdrive_command_log, "ERR = %02u, %s, %02u, %02u", code, cbmdos_errortext(code), shown_track,
                        sector);
        }
    }
    p->bufptr = 0;
    p->readmode = 0;
}

int vdrive_command_execute(vdrive_t *vdrive, const uint8_t *buf, unsigned int length)
{
    if (length == 0) {
        return CBMDOS_IPE_OK;
    }
    if (length > max_command_length) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_LONG_LINE, 0, 0);
        return CBMDOS_IPE_LONG_LINE;
    }
    char command[max_command_length + 1];
    std::memcpy(command, buf, length);
    if (command[length - 1] == '\r') {
        length--;
    }
    command[length] = 0;
    log_message(vdrive_command_log, "Command `%s' is not implemented yet.", command);
    vdrive_command_set_error(vdrive, CBMDOS_IPE_UNIMPL, 0, 0);
    return CBMDOS_IPE_UNIMPL;
}

int vdrive_command_initialize(vdrive_t *vdrive)
{
    vdrive_close_all_channels(vdrive);
    if (vdrive->image != nullptr) {
        vdrive_bam_read_bam(vdrive);
    }
    return CBMDOS_IPE_OK;
}

int vdrive_command_validate(vdrive_t *vdrive)
{
    vdrive_command_initialize(vdrive);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (vdrive->image->read_only) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    uint8_t saved[VDRIVE_BAM_SIZE];
    std::memcpy(saved, vdrive->bam, VDRIVE_BAM_SIZE);

    vdrive_bam_clear_all(vdrive->image_format, vdrive->bam);
    for (unsigned int t = 1; track_valid(vdrive, t); t++) {
        const int max = vdrive_get_max_sectors(vdrive, t);
        for (int s = 0; s < max; s++) {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, t, static_cast<unsigned int>(s));
        }
    }
    int result = vdrive_bam_allocate_chain(vdrive, vdrive->bam_track, vdrive->bam_sector);
    if (result == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
        const int max = vdrive_get_max_sectors(vdrive, 53);
        for (int s = 0; s < max; s++) {
            vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, 53, static_cast<unsigned int>(s));
        }
    } else if (result == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581) {
        vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, vdrive->bam_track, vdrive->bam_sector + 1);
        vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, vdrive->bam_track, vdrive->bam_sector + 2);
    }
    if (result == 0) {
        result = validate_directory(vdrive);
    }
    if (result != 0) {
        std::memcpy(vdrive->bam, saved, VDRIVE_BAM_SIZE);
        return result;
    }
    return vdrive_bam_write_bam(vdrive) == 0 ? CBMDOS_IPE_OK : CBMDOS_IPE_WRITE_ERROR_VER;
}

int vdrive_command_format(vdrive_t *vdrive, const char *text)
{
    if (text == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (vdrive->image->read_only) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    if (vdrive->image->device == DISK_IMAGE_DEVICE_FS && disk_image_fsimage_fd_get(vdrive->image) == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }

    char name[17];
    uint8_t id[3] = { ' ', ' ', 0 };
    const char *comma = std::strchr(text, ',');
    size_t name_length = comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text);
    if (comma == text) {
        std::strcpy(name, " ");
    } else {
        name_length = name_length > 16 ? 16 : name_length;
        std::memcpy(name, text, name_length);
        name[name_length] = 0;
    }
    if (comma != nullptr && comma[1] != 0) {
        id[0] = static_cast<uint8_t>(comma[1]);
        id[1] = comma[2] != 0 ? static_cast<uint8_t>(comma[2]) : ' ';
    }

    uint8_t directory[256] = {};
    directory[1] = 0xff;
    if (vdrive_write_sector(vdrive, directory, vdrive->dir_track, vdrive->dir_sector) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    vdrive_bam_create_empty_bam(vdrive, name, id);
    if (vdrive_bam_write_bam(vdrive) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    return vdrive_command_validate(vdrive);
}
