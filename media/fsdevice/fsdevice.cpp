// Stand-in until the file-system device is built: the units' directory, P00 and hiding
// settings and the directory options exist; no directory is ever served, so a unit that is
// the file-system device has nothing on the serial bus.
#include "media/fsdevice/fsdevice.h"

#include <cstdint>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/serial/serial.h"

namespace {

constexpr int NUM_UNITS = 4;

char *fsdevice_dir[NUM_UNITS];
int convert_p00[NUM_UNITS];
int save_p00[NUM_UNITS];
int hide_cbm_files[NUM_UNITS];

int unit_index(void *param)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(param));
}

int set_dir(const char *value, void *param)
{
    util_string_set(&fsdevice_dir[unit_index(param)], value != nullptr ? value : "");
    return 0;
}

int set_convert_p00(int value, void *param)
{
    convert_p00[unit_index(param)] = value;
    return 0;
}

int set_save_p00(int value, void *param)
{
    save_p00[unit_index(param)] = value;
    return 0;
}

// Only P00 files can be shown while P00 files are looked for at all.
int set_hide_cbm_files(int value, void *param)
{
    int i = unit_index(param);
    if (value && !convert_p00[i]) {
        return -1;
    }
    hide_cbm_files[i] = value;
    return 0;
}

#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

const resource_string_t resources_string[] = {
    { "FSDevice8Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[0], set_dir, UNIT_PARAM(0) },
    { "FSDevice9Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[1], set_dir, UNIT_PARAM(1) },
    { "FSDevice10Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[2], set_dir, UNIT_PARAM(2) },
    { "FSDevice11Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[3], set_dir, UNIT_PARAM(3) },
    RESOURCE_STRING_LIST_END
};

#define UNIT_RESOURCES(n, i, save)                                                                         \
    { "FSDevice" #n "ConvertP00", 1, RESOURCE_EVENT_NONE, 0, &convert_p00[i], set_convert_p00, UNIT_PARAM(i) }, \
    { "FSDevice" #n "SaveP00", save, RESOURCE_EVENT_NONE, 0, &save_p00[i], set_save_p00, UNIT_PARAM(i) },        \
    { "FSDevice" #n "HideCBMFiles", 0, RESOURCE_EVENT_NONE, 0, &hide_cbm_files[i], set_hide_cbm_files,         \
      UNIT_PARAM(i) }

const resource_int_t resources_int[] = {
    UNIT_RESOURCES(8, 0, 1), UNIT_RESOURCES(9, 1, 1), UNIT_RESOURCES(10, 2, 1), UNIT_RESOURCES(11, 3, 0),
    RESOURCE_INT_LIST_END
};

int cmdline_fsdirectory(const char *value, void *extra_param)
{
    std::string dir = value != nullptr ? value : "";
    dir += '/';
    fsdevice_set_directory(dir.c_str(), static_cast<unsigned int>(reinterpret_cast<intptr_t>(extra_param)));
    return 0;
}

#define UNIT_OPTION(n)                                                                                    \
    { "-fs" #n, CALL_FUNCTION, 1, cmdline_fsdirectory, UNIT_PARAM(n), nullptr, nullptr, IDCLS_P_NAME,       \
      IDCLS_USE_NAME_AS_DIRECTORY_FOR_FILE_SYSTEM_DEVICE_##n }

const cmdline_option_t cmdline_options[] = {
    UNIT_OPTION(8), UNIT_OPTION(9), UNIT_OPTION(10), UNIT_OPTION(11),
    CMDLINE_LIST_END
};

} // namespace

int fsdevice_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void fsdevice_resources_shutdown(void)
{
    for (char *&dir : fsdevice_dir) {
        lib_free(dir);
        dir = nullptr;
    }
}

int fsdevice_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void fsdevice_set_directory(const char *filename, unsigned int unit)
{
    if (unit < 8 || unit > 11) {
        log_message(LOG_DEFAULT, "Invalid unit number %d.", static_cast<int>(unit));
        return;
    }
    resources_set_string_sprintf("FSDevice%iDir", filename, static_cast<int>(unit));
}

void fsdevice_init(void)
{
}

void fsdevice_shutdown(void)
{
}

int fsdevice_attach(unsigned int unit, const char *name)
{
    (void)name;
    serial_device_detach(unit);
    return 0;
}
