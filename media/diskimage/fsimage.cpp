// File disk images: opening, closing, and sector reads and writes at the positions the
// format table gives. Every sector lies inside the image's own tracks: a 35-track
// D64 has no track 36, so a read never returns the error information behind the blocks
// and a write never lands on it or makes the file a size that no format has.
#include "media/diskimage/fsimage.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "framework/zfile.h"
#include "media/cbmdos.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/fsimage_gcr.h"

namespace {

log_t fsimage_log = LOG_ERR;

long sector_position(const diskformat_t *format, int block)
{
    return static_cast<long>(block) * 256 + format->header_size;
}

// The DOS error number that a block's error-information byte stands for. The codes are
// those of the drive's job results: 1 is "no error", 2-11 are the errors 20-29 in order
// (6 is the verify error 24 of a format), 15 is "drive not ready"; every other byte,
// including 0 for "not recorded", reads as no error.
int error_info_to_dos_error(uint8_t code)
{
    if (code >= 2 && code <= 11) {
        return CBMDOS_IPE_READ_ERROR_BNF + (code - 2);
    }
    if (code == 15) {
        return CBMDOS_IPE_NOT_READY;
    }
    return CBMDOS_IPE_OK;
}

fsimage_t *fsimage_of(const disk_image_t *image)
{
    return static_cast<fsimage_t *>(image->media);
}

// A D64 or X64 whose track count was raised above what the file holds (a drive extending
// the disk) grows to the full new size at once, so that the file is always one a probe
// recognises. The error information of an image that has it moves behind the new tracks,
// which get "no error" there and in the table in memory. 0 when grown, -1 when the image
// may not grow, -2 when the file fails.
int fsimage_grow(disk_image_t *image, const diskformat_t *format)
{
    fsimage_t *fsimage = fsimage_of(image);
    const unsigned int blocks = diskformat_blocks(format, image->tracks);
    if (format->extend_tracks == 0 || blocks <= fsimage->data_blocks || blocks > FSIMAGE_ERROR_INFO_SIZE) {
        return -1;
    }
    static const uint8_t zero[256] = {};
    if (std::fseek(fsimage->fd, sector_position(format, static_cast<int>(fsimage->data_blocks)), SEEK_SET) != 0) {
        return -2;
    }
    for (unsigned int b = fsimage->data_blocks; b < blocks; b++) {
        if (std::fwrite(zero, 256, 1, fsimage->fd) != 1) {
            return -2;
        }
    }
    if (fsimage->error_info != nullptr) {
        // The new blocks have been written over the old information: all of it follows.
        for (unsigned int b = fsimage->data_blocks; b < blocks; b++) {
            fsimage->error_info[b] = 1;
        }
        if (std::fwrite(fsimage->error_info, blocks, 1, fsimage->fd) != 1) {
            return -2;
        }
    }
    if (format->probe == DISKFORMAT_PROBE_X64_HEADER) {
        const uint8_t tracks = static_cast<uint8_t>(image->tracks);
        if (std::fseek(fsimage->fd, 7, SEEK_SET) != 0 || std::fwrite(&tracks, 1, 1, fsimage->fd) != 1) {
            return -2;
        }
    }
    if (std::fflush(fsimage->fd) != 0) {
        return -2;
    }
    fsimage->data_blocks = blocks;
    return 0;
}

} // namespace

void fsimage_init(void)
{
    if (fsimage_log == LOG_ERR) {
        fsimage_log = log_open("Filesystem Image");
    }
}

void fsimage_error_info_destroy(fsimage_t *fsimage)
{
    lib_free(fsimage->error_info);
    fsimage->error_info = nullptr;
}

int fsimage_open(disk_image_t *image)
{
    fsimage_t *fsimage = fsimage_of(image);
    const char *name = fsimage->name != nullptr ? fsimage->name : "";

    if (image->read_only) {
        fsimage->fd = zfile_open(fsimage->name, "r");
    } else {
        fsimage->fd = zfile_open(fsimage->name, "r+");
        if (fsimage->fd == nullptr) {
            fsimage->fd = zfile_open(fsimage->name, "r");
            image->read_only = 1;
        }
    }
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Cannot open file `%s'.", name);
        return -1;
    }

    if (fsimage_probe(image) < 0) {
        zfile_close(fsimage->fd);
        fsimage->fd = nullptr;
        log_message(fsimage_log, "Unknown disk image `%s'.", name);
        return -1;
    }
    return 0;
}

int fsimage_close(disk_image_t *image)
{
    fsimage_t *fsimage = fsimage_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Cannot close file `%s'.", fsimage->name != nullptr ? fsimage->name : "");
        return -1;
    }
    // A packed image is written back here; when that fails the user must hear of it.
    const int result = zfile_close(fsimage->fd);
    fsimage->fd = nullptr;
    fsimage_error_info_destroy(fsimage);
    if (result != 0) {
        log_error(fsimage_log, "Cannot close file `%s'.", fsimage->name != nullptr ? fsimage->name : "");
        return -1;
    }
    return 0;
}

int fsimage_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector)
{
    const diskformat_t *format = diskformat_by_type(image->type);
    if (format == nullptr || track == 0 || track > image->tracks) {
        return -1;
    }
    return diskformat_block(format, track, sector);
}

int fsimage_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector)
{
    fsimage_t *fsimage = fsimage_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Attempt to read without disk image.");
        return CBMDOS_IPE_NOT_READY;
    }
    const diskformat_t *format = diskformat_by_type(image->type);
    if (format != nullptr && format->gcr) {
        return fsimage_gcr_read_sector(image, buf, track, sector) < 0 ? -1 : 0;
    }
    if (format == nullptr) {
        log_error(fsimage_log, "Unknown disk image type %i.  Cannot read sector.", image->type);
        return -1;
    }
    const int block = fsimage_check_sector(image, track, sector);
    if (block < 0 || static_cast<unsigned int>(block) >= fsimage->data_blocks) {
        log_error(fsimage_log, "Track %i, Sector %i out of bounds.", track, sector);
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    if (std::fseek(fsimage->fd, sector_position(format, block), SEEK_SET) != 0
        || std::fread(buf, 256, 1, fsimage->fd) != 1) {
        log_error(fsimage_log, "Error reading T:%i S:%i from disk image.", track, sector);
        return -1;
    }
    if (fsimage->error_info != nullptr) {
        return error_info_to_dos_error(fsimage->error_info[block]);
    }
    return 0;
}

int fsimage_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    fsimage_t *fsimage = fsimage_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(fsimage_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    const diskformat_t *format = diskformat_by_type(image->type);
    if (format != nullptr && format->gcr) {
        return fsimage_gcr_write_sector(image, buf, track, sector) < 0 ? -1 : 0;
    }
    if (format == nullptr) {
        log_error(fsimage_log, "Unknown disk image.  Cannot write sector.");
        return -1;
    }
    const int block = fsimage_check_sector(image, track, sector);
    const int grown = (block >= 0 && static_cast<unsigned int>(block) >= fsimage->data_blocks) ? fsimage_grow(image, format) : 0;
    if (block < 0 || grown == -1) {
        log_error(fsimage_log, "Track: %i, Sector: %i out of bounds.", track, sector);
        return -1;
    }
    if (grown < 0 || std::fseek(fsimage->fd, sector_position(format, block), SEEK_SET) != 0
        || std::fwrite(buf, 256, 1, fsimage->fd) != 1 || std::fflush(fsimage->fd) != 0) {
        log_error(fsimage_log, "Error writing T:%i S:%i to disk image.", track, sector);
        return -1;
    }
    return 0;
}
