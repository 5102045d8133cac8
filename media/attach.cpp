// Stand-in until the disk units are built: the units' settings are registered and
// stored, an attach follows the playback and netplay rules and is otherwise refused,
// because there is no disk image layer to attach to.
#include "media/attach.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

int device_mode[4] = { 1, 1, 1, 1 };
int attach_readonly[4];

int set_device_mode(int value, void *param)
{
    if (value < 0 || value > 2) {
        return -1;
    }
    device_mode[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

int set_readonly(int value, void *param)
{
    attach_readonly[reinterpret_cast<intptr_t>(param)] = value ? 1 : 0;
    return 0;
}

#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

const resource_int_t resources_int[] = {
    { "FileSystemDevice8", 1, RESOURCE_EVENT_STRICT, 1, &device_mode[0], set_device_mode, UNIT_PARAM(0) },
    { "FileSystemDevice9", 1, RESOURCE_EVENT_STRICT, 1, &device_mode[1], set_device_mode, UNIT_PARAM(1) },
    { "FileSystemDevice10", 1, RESOURCE_EVENT_STRICT, 1, &device_mode[2], set_device_mode, UNIT_PARAM(2) },
    { "FileSystemDevice11", 1, RESOURCE_EVENT_STRICT, 1, &device_mode[3], set_device_mode, UNIT_PARAM(3) },
    { "AttachDevice8Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_readonly[0], set_readonly, UNIT_PARAM(0) },
    { "AttachDevice9Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_readonly[1], set_readonly, UNIT_PARAM(1) },
    { "AttachDevice10Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_readonly[2], set_readonly, UNIT_PARAM(2) },
    { "AttachDevice11Readonly", 0, RESOURCE_EVENT_NONE, 0, &attach_readonly[3], set_readonly, UNIT_PARAM(3) },
    RESOURCE_INT_LIST_END
};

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

log_t attach_log = LOG_ERR;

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
    attach_log = log_open("Attach");
}

void file_system_shutdown(void)
{
}

int file_system_attach_disk(unsigned int unit, const char *filename)
{
    if (event_playback_active()) {
        return -1;
    }
    if (network_connected()) {
        network_record_attach_image(unit, filename);
        return 0;
    }
    log_error(LOG_DEFAULT, "Cannot attach `%s' to unit %u: the media subsystem is not built.",
              filename != nullptr ? filename : "", unit);
    return -1;
}

void file_system_detach_all(void)
{
}
