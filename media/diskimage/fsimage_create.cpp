// Creating empty file images of every format. The image is written to a temporary file
// beside the target and renamed over it when complete, so a failed creation leaves an
// existing file of that name as it was.
#include <cstdio>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/fsimage.h"
#include "media/diskimage/fsimage_gcr.h"

namespace {

log_t disk_create_log = LOG_ERR;

// A new image of the format: the header (an X64's magic, version 1.2, drive type 1541 and
// track count) and its blocks zeroed, or a G64's formatted tracks.
int write_image(FILE *fd, const char *name, const diskformat_t *format)
{
    if (format->gcr) {
        return fsimage_gcr_create(fd, disk_create_log);
    }
    if (format->probe == DISKFORMAT_PROBE_X64_HEADER) {
        uint8_t header[64] = { 0x43, 0x15, 0x41, 0x64, 0x01, 0x02, 0x01, format->tracks, 0x01 };
        if (std::fwrite(header, sizeof header, 1, fd) != 1) {
            log_error(disk_create_log, "Cannot write X64 header to disk image `%s'.", name);
            return -1;
        }
    }
    static const uint8_t zero[256] = {};
    const unsigned int blocks = diskformat_blocks(format, format->tracks);
    for (unsigned int i = 0; i < blocks; i++) {
        if (std::fwrite(zero, sizeof zero, 1, fd) != 1) {
            log_error(disk_create_log, "Cannot seek to end of disk image `%s'.", name);
            return -1;
        }
    }
    return 0;
}

} // namespace

void fsimage_create_init(void)
{
    if (disk_create_log == LOG_ERR) {
        disk_create_log = log_open("Disk Create");
    }
}

int fsimage_create(const char *name, unsigned int type)
{
    const diskformat_t *format = diskformat_by_type(type);
    if (format == nullptr) {
        log_error(disk_create_log, "Wrong image type.  Cannot create disk image.");
        return -1;
    }
    if (name == nullptr || name[0] == '\0') {
        log_error(disk_create_log, "Cannot create disk image `%s'.", "");
        return -1;
    }
    char *temp_name = nullptr;
    FILE *fd = hostfs_open_temp_beside(name, &temp_name);
    if (fd == nullptr) {
        log_error(disk_create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    int result = write_image(fd, name, format);
    if (std::fclose(fd) != 0 && result == 0) {
        log_error(disk_create_log, "Cannot create disk image `%s'.", name);
        result = -1;
    }
    if (result == 0 && hostfs_rename(temp_name, name) != 0) {
        log_error(disk_create_log, "Cannot create disk image `%s'.", name);
        result = -1;
    }
    if (result != 0) {
        hostfs_remove(temp_name);
    }
    lib_free(temp_name);
    return result;
}
