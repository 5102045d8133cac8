// Stand-in until the file-system device is built: the units' directory settings exist,
// no directory is ever served.
#include "media/fsdevice/fsdevice.h"

#include <cstdint>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"

namespace {

char *fsdevice_dir[4];

int set_dir(const char *value, void *param)
{
    util_string_set(&fsdevice_dir[reinterpret_cast<intptr_t>(param)], value != nullptr ? value : "");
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

} // namespace

int fsdevice_resources_init(void)
{
    return resources_register_string(resources_string);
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
    return 0;
}

void fsdevice_init(void)
{
}

void fsdevice_shutdown(void)
{
}
