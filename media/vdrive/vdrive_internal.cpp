// Temporary virtual drives (unit 100) on image files, for listing, creating and formatting an
// image that is not attached to a unit.
#include "media/vdrive/vdrive.h"

#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/attach.h"
#include "media/cbmdos.h"
#include "media/diskimage/cbmimage.h"

namespace {

// Sets up a drive of its own around an image file, lets the caller work on it and takes it apart
// again. An open must be paired with vdrive_internal_close_disk_image(), which frees drive and
// image together. Units 8 to 11 are the exception: the open hands out the unit's existing drive
// and the close leaves it alone. Creating an image runs the whole cycle, with a format in between.
log_t vdrive_internal_log = LOG_ERR;

void free_image(disk_image_t *image)
{
    disk_image_media_destroy(image);
    disk_image_destroy(image);
}

} // namespace

void vdrive_internal_init(void)
{
    if (vdrive_internal_log == LOG_ERR) {
        vdrive_internal_log = log_open("VDrive Internal");
    }
}

// Returns NULL when the image can't be opened or attached, with everything allocated on the way
// released.
vdrive_t *vdrive_internal_open_fsimage(const char *name, unsigned int unit, unsigned int read_only)
{
    file_system_drive_hooks()->flush();
    if (unit >= 8 && unit <= 11) {
        return file_system_get_vdrive(unit);
    }

    disk_image_t *image = disk_image_new();
    image->read_only = read_only;
    image->device = DISK_IMAGE_DEVICE_FS;
    disk_image_media_create(image);
    disk_image_fsimage_name_set(image, lib_strdup(name != nullptr ? name : ""));
    if (disk_image_open(image) < 0) {
        log_error(vdrive_internal_log, "Cannot open file `%s'", name != nullptr ? name : "");
        free_image(image);
        return nullptr;
    }

    auto *vdrive = static_cast<vdrive_t *>(lib_calloc(1, sizeof(vdrive_t)));
    vdrive_device_setup(vdrive, VDRIVE_TEMPORARY_UNIT);
    if (vdrive_attach_image(image, VDRIVE_TEMPORARY_UNIT, vdrive) < 0) {
        // A drive that could not take the image is of no use to the caller.
        disk_image_close(image);
        free_image(image);
        vdrive_device_shutdown(vdrive);
        lib_free(vdrive);
        return nullptr;
    }
    return vdrive;
}

int vdrive_internal_close_disk_image(vdrive_t *vdrive)
{
    if (vdrive == nullptr || (vdrive->unit >= 8 && vdrive->unit <= 11)) {
        return 0;
    }
    disk_image_t *image = vdrive->image;
    if (image != nullptr) {
        // The drive lets go of the image before it is closed and freed.
        vdrive_detach_image(image, VDRIVE_TEMPORARY_UNIT, vdrive);
        if (disk_image_close(image) < 0) {
            return -1;
        }
        free_image(image);
    }
    vdrive_device_shutdown(vdrive);
    lib_free(vdrive);
    return 0;
}

int vdrive_internal_create_format_disk_image(const char *filename, const char *diskname, unsigned int type)
{
    if (cbmimage_create_image(filename, type) < 0) {
        return -1;
    }
    vdrive_t *vdrive = vdrive_internal_open_fsimage(filename, VDRIVE_TEMPORARY_UNIT, 0);
    if (vdrive == nullptr) {
        return -1;
    }
    int format;
    // With "A,B",01 the last quote ends the name, giving A,B and the id 01; a comma inside quotes
    // doesn't split it. Without a closing quote the text goes to the format command as it is.
    const char *end = diskname != nullptr && diskname[0] == '"' ? std::strrchr(diskname + 1, '"') : nullptr;
    if (end != nullptr) {
        // A quoted name: everything up to the last quote; the id follows its comma.
        const std::string name(diskname + 1, static_cast<size_t>(end - diskname - 1));
        format = vdrive_command_format_named(vdrive, name.c_str(), end[1] == ',' ? end + 2 : nullptr);
    } else {
        format = vdrive_command_format(vdrive, diskname != nullptr ? diskname : " ");
    }
    // Closed before the format result is looked at, so a failed format doesn't leave the temporary
    // drive behind.
    const int closed = vdrive_internal_close_disk_image(vdrive);
    return (format == CBMDOS_IPE_OK && closed == 0) ? 0 : -1;
}
