// Recognising the format of an open file image, trying the formats in the table's order:
// D64, D67, D71, D80, D81 and D82 by their sizes (D64 and D71 with or without error
// information; no two sizes are alike), then G64 and X64 by their headers. Every block a
// format promises must be readable, so a truncated image is refused.
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/fsimage.h"
#include "media/diskimage/fsimage_gcr.h"

namespace {

log_t fsimage_probe_log = LOG_ERR;

fsimage_t *fsimage_of(disk_image_t *image)
{
    return static_cast<fsimage_t *>(image->media);
}

void log_recognised(const disk_image_t *image, const char *format)
{
    const fsimage_t *fsimage = static_cast<const fsimage_t *>(image->media);
    log_message(fsimage_probe_log, "%s disk image recognised: %s, %d tracks%s", format,
                fsimage->name != nullptr ? fsimage->name : "", static_cast<int>(image->tracks),
                image->read_only ? " (read only)." : ".");
}

// Reads 256-byte blocks from the position until one comes up short; the number read.
unsigned int count_blocks(FILE *fd, long position, unsigned int wanted)
{
    if (std::fseek(fd, position, SEEK_SET) != 0) {
        return 0;
    }
    uint8_t block[256];
    unsigned int n = 0;
    while (n < wanted && std::fread(block, 256, 1, fd) == 1) {
        n++;
    }
    return n;
}

// A fresh error-information buffer holding the count bytes at the position; NULL when they
// cannot be read.
uint8_t *read_error_info(FILE *fd, long position, unsigned int count)
{
    uint8_t *info = static_cast<uint8_t *>(lib_calloc(FSIMAGE_ERROR_INFO_SIZE, 1));
    if (std::fseek(fd, position, SEEK_SET) != 0 || std::fread(info, count, 1, fd) != 1) {
        lib_free(info);
        return nullptr;
    }
    return info;
}

void accept(disk_image_t *image, unsigned int type, unsigned int tracks, unsigned int blocks, uint8_t *error_info)
{
    fsimage_t *fsimage = fsimage_of(image);
    fsimage_error_info_destroy(fsimage);
    fsimage->error_info = error_info;
    fsimage->data_blocks = blocks;
    image->type = type;
    image->tracks = tracks;
}

// A format known by its length: the first of its track counts whose size the length is,
// with or without error information.
bool probe_size(disk_image_t *image, size_t length, const diskformat_t &f)
{
    FILE *fd = fsimage_of(image)->fd;
    for (unsigned int tracks = f.tracks; tracks <= f.max_tracks; tracks++) {
        const unsigned int blocks = diskformat_blocks(&f, tracks);
        const bool with_info = f.error_info && length == f.header_size + blocks * 257u;
        if (length != f.header_size + blocks * 256u && !with_info) {
            continue;
        }
        const unsigned int n = count_blocks(fd, f.header_size, blocks);
        if (n < blocks) {
            if (f.tracks < f.max_tracks) {
                log_error(fsimage_probe_log, "Cannot read %s image.", f.name);
            } else {
                log_error(fsimage_probe_log, "Cannot read block %d.", static_cast<int>(n));
            }
            return false;
        }
        uint8_t *info = nullptr;
        if (with_info && (info = read_error_info(fd, f.header_size + blocks * 256L, blocks)) == nullptr) {
            return false;
        }
        accept(image, f.type, tracks, blocks, info);
        log_recognised(image, f.probe_name);
        return true;
    }
    return false;
}

bool probe_g64(disk_image_t *image, const diskformat_t &f)
{
    FILE *fd = fsimage_of(image)->fd;
    uint8_t header[32];
    if (std::fseek(fd, 0, SEEK_SET) != 0 || std::fread(header, sizeof header, 1, fd) != 1) {
        log_error(fsimage_probe_log, "Cannot read image header.");
        return false;
    }
    if (std::memcmp(header, "GCR-1541", 8) != 0) {
        return false;
    }
    if (header[8] != 0) {
        log_error(fsimage_probe_log, "Import GCR: Unknown GCR image version %i.", header[8]);
        return false;
    }
    if (header[9] < G64_MIN_HALF_TRACKS || header[9] > G64_MAX_HALF_TRACKS) {
        log_error(fsimage_probe_log, "Import GCR: Invalid number of tracks (%i).", header[9]);
        return false;
    }
    const unsigned int max_size = util_le_buf_to_u16(header + 10);
    if (max_size != 7928) {
        log_error(fsimage_probe_log, "Import GCR: Invalid track field number %i.", static_cast<int>(max_size));
        return false;
    }
    // Every track is loaded once, into the drive's store when there is one, so that a damaged
    // image is refused here rather than on a later read.
    const unsigned int old_type = image->type;
    const unsigned int old_tracks = image->tracks;
    image->type = f.type;
    image->tracks = header[9] / 2u;
    if (fsimage_gcr_read_image(image) < 0) {
        image->type = old_type;
        image->tracks = old_tracks;
        return false;
    }
    accept(image, f.type, header[9] / 2u, 0, nullptr);
    log_recognised(image, f.probe_name);
    return true;
}

bool probe_x64(disk_image_t *image, const diskformat_t &f)
{
    FILE *fd = fsimage_of(image)->fd;
    uint8_t header[64];
    if (std::fseek(fd, 0, SEEK_SET) != 0 || std::fread(header, sizeof header, 1, fd) != 1) {
        return false;
    }
    static const uint8_t magic[4] = { 0x43, 0x15, 0x41, 0x64 };
    if (std::memcmp(header, magic, 4) != 0 || header[7] > f.max_tracks) {
        return false;
    }
    const unsigned int tracks = header[7];
    const unsigned int blocks = diskformat_blocks(&f, tracks);
    const unsigned int n = count_blocks(fd, f.header_size, blocks);
    if (n < blocks) {
        log_error(fsimage_probe_log, "Cannot read block %d.", static_cast<int>(n));
        return false;
    }
    accept(image, f.type, tracks, blocks, nullptr);
    log_recognised(image, f.probe_name);
    return true;
}

} // namespace

void fsimage_probe_init(void)
{
    if (fsimage_probe_log == LOG_ERR) {
        fsimage_probe_log = log_open("Filesystem Image Probe");
    }
}

int fsimage_probe(disk_image_t *image)
{
    FILE *fd = fsimage_of(image)->fd;
    if (fd == nullptr) {
        return -1;
    }
    const size_t length = util_file_length(fd);
    for (const diskformat_t &f : diskformat_all()) {
        bool found = false;
        switch (f.probe) {
            case DISKFORMAT_PROBE_SIZE: found = probe_size(image, length, f); break;
            case DISKFORMAT_PROBE_G64_HEADER: found = probe_g64(image, f); break;
            case DISKFORMAT_PROBE_X64_HEADER: found = probe_x64(image, f); break;
        }
        if (found) {
            return 0;
        }
    }
    return -1;
}
