// The disk units 8-11. Each unit has a virtual drive record for its whole life; its mode
// (FileSystemDevice8-11) decides what answers on the bus while no image is attached, and an
// attached image makes the unit a virtual drive until it is detached. Attaching over an image
// first writes back the files still open on the old one; an image that no drive takes leaves
// the unit with the image it had.
#include "media/attach.h"

#include <cstdint>
#include <string>

#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/fliplist.h"
#include "media/fsdevice/fsdevice.h"
#include "media/serial/realdevice.h"
#include "media/serial/serial.h"

namespace {

// Decides what answers for units 8 to 11 and moves disk images on and off them. The public attach
// and detach calls first give way to event playback and a network session, then use attach_disk
// and detach_disk, which the event player calls directly. An image reaches the drives through
// offer_image and leaves them through withdraw_image; close_image destroys it and must come after
// the withdrawal. The mode in file_system_device_enabled outlasts an attached image and is what
// the unit returns to on a detach. file_system_init must run before an attach, because it
// allocates the drive records.
constexpr unsigned int first_unit = 8;
constexpr unsigned int num_units = 4;

constexpr int mode_vdrive = 0;
constexpr int mode_fs = 1;
constexpr int mode_real = 2;

log_t attach_log = LOG_ERR;
// Owned here: allocated by file_system_init and freed by file_system_shutdown. A null entry means
// that the unit has no record yet, and the setters then just store their value.
vdrive_t *file_system[num_units];
int file_system_device_enabled[num_units] = { mode_fs, mode_fs, mode_fs, mode_fs };
int attach_device_readonly_enabled[num_units];

// Stands in for a drive family that is not there. Returning -1 keeps offer_image's result
// dependent on the virtual drive alone.
int refuse_image(disk_image_t *, unsigned int) { return -1; }
void no_flush(void) {}

const file_system_drive_hooks_t no_drive_hooks = {
    .driveimage_attach = refuse_image,
    .driveimage_detach = refuse_image,
    .machine_drive_image_attach = refuse_image,
    .machine_drive_image_detach = refuse_image,
    .flush = no_flush,
    .display_drive_current_image = nullptr,
};
// Not null at any time, so its functions are called without a check, apart from the optional
// display slot.
const file_system_drive_hooks_t *drive_hooks = &no_drive_hooks;


bool unit_valid(unsigned int unit)
{
    // Must hold before first_unit is subtracted: the numbers are unsigned, so unit 7 would give a
    // huge index.
    return unit >= first_unit && unit < first_unit + num_units;
}

void display_image(unsigned int unit, const char *name)
{
    if (drive_hooks->display_drive_current_image != nullptr) {
        drive_hooks->display_drive_current_image(unit - first_unit, name);
    }
}

void free_image(disk_image_t *image)
{
    // The media data goes first, while the image that refers to it still exists.
    disk_image_media_destroy(image);
    disk_image_destroy(image);
}

// Offers an image to the true drive, the virtual drive and the other drive families, always
// all three; 0 when at least one takes it.
int offer_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    const int gcr = drive_hooks->driveimage_attach(image, unit);
    const int virtual_drive = vdrive_attach_image(image, unit, vdrive);
    const int families = drive_hooks->machine_drive_image_attach(image, unit);
    // The AND is 0 as soon as one result is 0: -1 & 0 & -1 is 0, while three refusals give -1.
    // This relies on the results being 0 or -1. The calls are made beforehand so that no drive is
    // skipped by short-circuiting.
    return gcr & virtual_drive & families;
}

// Takes the image off the drives; its files still open are closed and written back.
void withdraw_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    drive_hooks->machine_drive_image_detach(image, unit);
    drive_hooks->driveimage_detach(image, unit);
    vdrive_detach_image(image, unit, vdrive);
    // The image itself stays intact, so the caller can still close it or offer it again.
    vdrive->image = nullptr;
}

void close_image(disk_image_t *image)
{
    disk_image_close(image);
    free_image(image);
}

void bind_unit(vdrive_t *vdrive, unsigned int unit, int mode)
{
    vdrive_device_setup(vdrive, unit);
    serial_device_type_set(mode, unit);
    // The mode doubles as the fs_device flag: mode_vdrive is 0 and selects the virtual drive, a
    // nonzero mode selects the file-system device.
    file_system_attach_serial_device(unit, mode);
}

// The setter's work for a unit's mode.
int set_mode(unsigned int unit, int value)
{
    // The unit must be 8 to 11. Three cases follow: real mode takes an attached image off, another
    // mode with an image attached is merely remembered, and without an image the unit is bound to
    // the new mode at once.
    const unsigned int index = unit - first_unit;
    if (value == mode_real) {
        if (realdevice_enable() < 0) {
            log_warning(attach_log, "Falling back to fs device.");
            // One level of recursion at most, as mode_fs does not come back to this branch. The
            // setting then ends up as mode_fs and the call returns 0.
            return set_mode(unit, mode_fs);
        }
        vdrive_t *vdrive = file_system[index];
        if (vdrive != nullptr) {
            if (vdrive->image != nullptr) {
                // Saved because withdraw_image clears vdrive->image before the image is closed.
                disk_image_t *image = vdrive->image;
                withdraw_image(image, unit, vdrive);
                close_image(image);
                display_image(unit, "");
            }
            vdrive_device_setup(vdrive, unit);
        }
        serial_device_type_set(mode_real, unit);
        file_system_device_enabled[index] = mode_real;
        return 0;
    }
    if (value != mode_vdrive && value != mode_fs) {
        return -1;
    }
    // Tests the old mode, so it must come before the new one is stored below.
    if (file_system_device_enabled[index] == mode_real) {
        realdevice_disable();
    }
    vdrive_t *vdrive = file_system[index];
    // With an image attached the unit keeps acting as a virtual drive; detach_disk calls this
    // function again afterwards, and the stored mode takes effect then.
    if (vdrive != nullptr && vdrive->image == nullptr) {
        bind_unit(vdrive, unit, value);
    }
    file_system_device_enabled[index] = value;
    return 0;
}

int set_file_system_device(int value, void *param)
{
    const auto index = static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
    return set_mode(first_unit + index, value);
}

int set_attach_device_readonly(int value, void *param)
{
    const auto index = static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
    const unsigned int unit = first_unit + index;
    // Without this check, setting the same value again would detach and reattach the image.
    if (value == attach_device_readonly_enabled[index]) {
        return 0;
    }
    const char *name = file_system_get_disk_name(unit);
    if (name == nullptr) {
        attach_device_readonly_enabled[index] = value;
        return 0;
    }
    // The name belongs to the image that the next call destroys, so it has to be copied first.
    const std::string copy = name;
    file_system_detach_disk(static_cast<int>(unit));
    // Changed between detach and attach, because attach_disk reads the flag when it creates the
    // new image.
    attach_device_readonly_enabled[index] = value;
    return file_system_attach_disk(unit, copy.c_str());
}

// Carries the index 0 to 3, not the unit number, through the setter's pointer parameter.
#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// The read-only settings are local: the event player sets a played attach's flag on each
// side itself, which a setting handed to the peer would not do.
const resource_int_t resources_int[] = {
    { "FileSystemDevice8", mode_fs, RESOURCE_EVENT_STRICT, 1, &file_system_device_enabled[0], set_file_system_device,
      UNIT_PARAM(0) },
    { "FileSystemDevice9", mode_fs, RESOURCE_EVENT_STRICT, 1, &file_system_device_enabled[1], set_file_system_device,
      UNIT_PARAM(1) },
    { "FileSystemDevice10", mode_fs, RESOURCE_EVENT_STRICT, 1, &file_system_device_enabled[2], set_file_system_device,
      UNIT_PARAM(2) },
    { "FileSystemDevice11", mode_fs, RESOURCE_EVENT_STRICT, 1, &file_system_device_enabled[3], set_file_system_device,
      UNIT_PARAM(3) },
    { "AttachDevice8Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_device_readonly_enabled[0],
      set_attach_device_readonly, UNIT_PARAM(0) },
    { "AttachDevice9Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_device_readonly_enabled[1],
      set_attach_device_readonly, UNIT_PARAM(1) },
    { "AttachDevice10Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_device_readonly_enabled[2],
      set_attach_device_readonly, UNIT_PARAM(2) },
    { "AttachDevice11Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_device_readonly_enabled[3],
      set_attach_device_readonly, UNIT_PARAM(3) },
    RESOURCE_INT_LIST_END
};

// Makes three options per unit: for 8 they are -device8, which takes a value, and -attach8ro and
// -attach8rw, which set AttachDevice8Readonly to 1 and 0.
#define UNIT_OPTIONS(n)                                                                                    \
    { "-device" #n, SET_RESOURCE, 1, nullptr, nullptr, "FileSystemDevice" #n, nullptr, IDCLS_P_TYPE,          \
      IDCLS_SET_DEVICE_TYPE_FOR_DEVICE_##n##_0_NONE_1_FS_2_REAL_3_RAW },                                     \
    { "-attach" #n "ro", SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly", (resource_value_t)1, \
      0, IDCLS_ATTACH_DISK_IMAGE_FOR_DRIVE_##n##_READ_ONLY },                                                \
    { "-attach" #n "rw", SET_RESOURCE, 0, nullptr, nullptr, "AttachDevice" #n "Readonly", (resource_value_t)0, \
      0, IDCLS_ATTACH_DISK_IMAGE_FOR_DRIVE_##n##_READ_WRITE_IF_POSSIBLE }

const cmdline_option_t cmdline_options[] = {
    UNIT_OPTIONS(8), UNIT_OPTIONS(9), UNIT_OPTIONS(10), UNIT_OPTIONS(11),
    CMDLINE_LIST_END
};

// The attach without the event layer.
int attach_disk(unsigned int unit, const char *filename)
{
    // The old image is kept until the new one has been accepted, so a failed attach can put it
    // back. The filename must not point into the old image, since it is used again after that
    // image is destroyed.
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr) {
        return -1;
    }
    if (filename == nullptr) {
        log_error(attach_log, "No name, cannot attach floppy image.");
        return -1;
    }
    const unsigned int index = unit - first_unit;

    disk_image_t *image = disk_image_new();
    image->gcr = nullptr;
    image->read_only = attach_device_readonly_enabled[index] ? 1 : 0;
    image->device = DISK_IMAGE_DEVICE_FS;
    disk_image_media_create(image);
    disk_image_fsimage_name_set(image, lib_strdup(filename));

    // The files still open on the old image are written back before the new one is read,
    // so that a new look at the same file sees them.
    disk_image_t *old = vdrive->image;
    vdrive_close_all_channels(vdrive);
    // A failure here leaves the old image attached, though its channels have been closed.
    if (disk_image_open(image) < 0) {
        free_image(image);
        return -1;
    }
    if (old != nullptr) {
        withdraw_image(old, unit, vdrive);
    }
    vdrive_device_setup(vdrive, unit);
    serial_device_type_set(SERIAL_DEVICE_VIRT, unit);
    vdrive->image = image;

    // When no drive takes the new image, it is removed and the old one is offered again. If there
    // was none, or it is refused now, the unit goes back to its stored mode.
    if (offer_image(image, unit, vdrive) != 0) {
        withdraw_image(image, unit, vdrive);
        close_image(image);
        if (old != nullptr && offer_image(old, unit, vdrive) == 0) {
            vdrive->image = old;
        } else {
            if (old != nullptr) {
                close_image(old);
            }
            bind_unit(vdrive, unit, file_system_device_enabled[index]);
        }
        return -1;
    }
    if (old != nullptr) {
        close_image(old);
    }

    // Makes the unit answer as a virtual drive whatever its stored mode, and closes what it had
    // open as a file-system device.
    file_system_attach_serial_device(unit, 0);
    fliplist_set_last_attached(unit, filename);
    display_image(unit, filename);
    // Records the image's own read-only flag rather than the setting.
    event_record_attach_image(unit, filename, image->read_only);
    return 0;
}

// Takes the unit's image off without status text or events.
void detach_image(unsigned int unit)
{
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr || vdrive->image == nullptr) {
        return;
    }
    // The serial binding is left as it is; a caller that wants the unit's mode back must call
    // set_mode, as detach_disk does.
    disk_image_t *image = vdrive->image;
    withdraw_image(image, unit, vdrive);
    close_image(image);
}

void detach_disk(unsigned int unit)
{
    detach_image(unit);
    // Must follow detach_image, because set_mode binds the unit to modes 0 and 1 only when no
    // image is attached.
    set_mode(unit, file_system_device_enabled[unit - first_unit]);
    display_image(unit, "");
}

} // namespace

int file_system_resources_init(void)
{
    return resources_register_int(resources_int);
}

int file_system_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void file_system_init(void)
{
    if (attach_log == LOG_ERR) {
        attach_log = log_open("Attach");
    }
    for (unsigned int i = 0; i < num_units; i++) {
        const unsigned int unit = first_unit + i;
        // An existing record is kept, so a second call binds the units again without losing their
        // records.
        if (file_system[i] == nullptr) {
            file_system[i] = static_cast<vdrive_t *>(lib_calloc(1, sizeof(vdrive_t)));
        }
        bind_unit(file_system[i], unit, file_system_device_enabled[i]);
    }
    event_register_image_player(EVENT_IMAGE_DISK, file_system_event_playback);
}

void file_system_shutdown(void)
{
    // Goes by reference so that the slots themselves become null.
    for (vdrive_t *&vdrive : file_system) {
        vdrive_device_shutdown(vdrive);
        lib_free(vdrive);
        vdrive = nullptr;
    }
}

int file_system_attach_serial_device(unsigned int unit, int fs_device)
{
    if (fs_device) {
        if (fsdevice_attach(unit, "FS Drive") != 0) {
            log_error(attach_log, "Could not initialize FS drive for device #%i.", static_cast<int>(unit));
            return -1;
        }
        return 0;
    }
    fsdevice_detach(unit);  // files the unit had open as the file-system device are written back
    if (vdrive_iec_attach(unit, "CBM Disk Drive") != 0) {
        log_error(attach_log, "Could not initialize vdrive emulation for device #%i.", static_cast<int>(unit));
        return -1;
    }
    return 0;
}

vdrive_t *file_system_get_vdrive(unsigned int unit)
{
    if (!unit_valid(unit)) {
        log_error(attach_log, "Wrong unit for vdrive");
        return nullptr;
    }
    // Still null before file_system_init and after file_system_shutdown, so callers have to check
    // the result.
    return file_system[unit - first_unit];
}

const char *file_system_get_disk_name(unsigned int unit)
{
    if (!unit_valid(unit)) {
        return nullptr;
    }
    const vdrive_t *vdrive = file_system[unit - first_unit];
    // Unlike file_system_get_vdrive this makes no log entry for a wrong unit. The name returned
    // belongs to the image and ends with it.
    if (vdrive == nullptr || vdrive->image == nullptr || vdrive->image->device != DISK_IMAGE_DEVICE_FS) {
        return nullptr;
    }
    return disk_image_fsimage_name_get(vdrive->image);
}

int file_system_bam_get_disk_id(unsigned int unit, uint8_t *id)
{
    return vdrive_bam_get_disk_id(unit, id);
}

int file_system_bam_set_disk_id(unsigned int unit, const uint8_t *id)
{
    return vdrive_bam_set_disk_id(unit, id);
}

int file_system_attach_disk(unsigned int unit, const char *filename)
{
    // Outside calls are refused during playback, where the event player alone attaches images.
    if (event_playback_active()) {
        return -1;
    }
    if (network_connected()) {
        network_record_attach_image(unit, filename);
        // 0 means here that the request was handed to the network layer, not that the image could
        // be opened.
        return 0;
    }
    return attach_disk(unit, filename);
}

void file_system_detach_disk(int unit)
{
    if (event_playback_active()) {
        return;
    }
    // A negative unit stands for all four: -1 becomes 0xFF, the value file_system_event_playback
    // reads as a detach of every unit.
    uint8_t data[2] = { static_cast<uint8_t>(unit & 0xff), 0 };
    if (network_connected()) {
        network_event_record(EVENT_DETACHDISK, data, 2);
        return;
    }
    if (unit < 0) {
        for (unsigned int u = first_unit; u < first_unit + num_units; u++) {
            detach_disk(u);
        }
    } else if (unit_valid(static_cast<unsigned int>(unit))) {
        detach_disk(static_cast<unsigned int>(unit));
    } else {
        log_error(attach_log, "Cannot detach unit %i.", unit);
    }
    event_record(EVENT_DETACHDISK, data, 2);
}

void file_system_detach_all(void)
{
    for (unsigned int i = 0; i < num_units; i++) {
        if (file_system[i] == nullptr) {
            continue;
        }
        // Works without events, status text or a return to the stored mode, unlike
        // file_system_detach_disk.
        if (file_system_device_enabled[i] == mode_real) {
            realdevice_disable();
        } else {
            detach_image(first_unit + i);
        }
        fsdevice_detach(first_unit + i);
    }
}

void file_system_set_drive_hooks(const file_system_drive_hooks_t *hooks)
{
    // Null selects the refusing table again. The pointer is kept, so the given table must stay
    // valid, with its functions filled in except the display one.
    drive_hooks = hooks != nullptr ? hooks : &no_drive_hooks;
}

const file_system_drive_hooks_t *file_system_drive_hooks(void)
{
    return drive_hooks;
}

void file_system_event_playback(unsigned int unit, const char *filename)
{
    // Uses the inner functions because the public ones refuse to work during playback. A null or
    // empty name means a detach.
    if (filename != nullptr && filename[0] != 0) {
        attach_disk(unit, filename);
        return;
    }
    if (unit == 0xff) {  // the byte of a detach of every unit
        for (unsigned int u = first_unit; u < first_unit + num_units; u++) {
            detach_disk(u);
        }
    } else if (unit_valid(unit)) {
        detach_disk(unit);
    } else {
        log_error(attach_log, "Cannot detach unit %i.", static_cast<int>(unit));
    }
}
