// Stand-in until the line-level IEC devices are built: the per-unit switches and their
// options exist; no unit answers on the lines.
#include "media/serial/iecdevice.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

int iec_device_enabled[16];

int iec_device_set_enabled(int value, void *param)
{
    iec_device_enabled[reinterpret_cast<intptr_t>(param) & 15] = value ? 1 : 0;
    return 0;
}

#define UNIT_RESOURCE(n)                                                                          \
    { "IECDevice" #n, 0, RESOURCE_EVENT_SHARED, 0, &iec_device_enabled[n], iec_device_set_enabled, \
      reinterpret_cast<void *>(static_cast<intptr_t>(n)) }

const resource_int_t resources_int[] = {
    UNIT_RESOURCE(4), UNIT_RESOURCE(5), UNIT_RESOURCE(8), UNIT_RESOURCE(9), UNIT_RESOURCE(10), UNIT_RESOURCE(11),
    RESOURCE_INT_LIST_END
};

#define UNIT_OPTIONS(n)                                                                         \
    { "-iecdevice" #n, SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, (resource_value_t)1, 0, \
      IDCLS_ENABLE_IEC_DEVICE_EMULATION_FOR_DEVICE_##n },                                        \
    { "+iecdevice" #n, SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, (resource_value_t)0, 0, \
      IDCLS_DISABLE_IEC_DEVICE_EMULATION_FOR_DEVICE_##n }

const cmdline_option_t cmdline_options[] = {
    UNIT_OPTIONS(4), UNIT_OPTIONS(5), UNIT_OPTIONS(8), UNIT_OPTIONS(9), UNIT_OPTIONS(10), UNIT_OPTIONS(11),
    CMDLINE_LIST_END
};

} // namespace

int iec_device_resources_init(void)
{
    return resources_register_int(resources_int);
}

int iec_device_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}
