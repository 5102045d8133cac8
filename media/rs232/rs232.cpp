// Stand-in until RS232 is built: the device names and the userport interface's switch,
// rate and device number are registered and stored with their options; no connection is
// ever opened.
#include "media/rs232/rs232.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_DEVICES = 4;

char *rs232_devfile[NUM_DEVICES];
int rsuser_enable = 0;
int rsuser_baudrate = 300;
int rsuser_device = 0;

int set_devfile(const char *value, void *param)
{
    util_string_set(&rs232_devfile[reinterpret_cast<intptr_t>(param)], value != nullptr ? value : "");
    return 0;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

#define DEVICE_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// The devices point at this host until the user names another.
const resource_string_t rs232_resources_string[] = {
    { "RsDevice1", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[0], set_devfile, DEVICE_PARAM(0) },
    { "RsDevice2", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[1], set_devfile, DEVICE_PARAM(1) },
    { "RsDevice3", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[2], set_devfile, DEVICE_PARAM(2) },
    { "RsDevice4", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[3], set_devfile, DEVICE_PARAM(3) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t rs232_cmdline_options[] = {
    { "-rsdev1", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice1", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_FIRST_RS232_DEVICE },
    { "-rsdev2", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice2", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_SECOND_RS232_DEVICE },
    { "-rsdev3", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice3", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_THIRD_RS232_DEVICE },
    { "-rsdev4", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice4", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_FOURTH_RS232_DEVICE },
    CMDLINE_LIST_END
};

const resource_int_t rsuser_resources_int[] = {
    { "RsUserEnable", 0, RESOURCE_EVENT_STRICT, 0, &rsuser_enable, set_int, &rsuser_enable },
    { "RsUserBaud", 300, RESOURCE_EVENT_NONE, 0, &rsuser_baudrate, set_int, &rsuser_baudrate },
    { "RsUserDev", 0, RESOURCE_EVENT_NONE, 0, &rsuser_device, set_int, &rsuser_device },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t rsuser_cmdline_options[] = {
    { "-rsuser", SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", (resource_value_t)1, 0,
      IDCLS_ENABLE_RS232_USERPORT_EMULATION },
    { "+rsuser", SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", (resource_value_t)0, 0,
      IDCLS_DISABLE_RS232_USERPORT_EMULATION },
    { "-rsuserbaud", SET_RESOURCE, 1, nullptr, nullptr, "RsUserBaud", nullptr, IDCLS_P_BAUD,
      IDCLS_SET_THE_BAUD_RATE_OF_THE_RS232_USERPORT_EMULATION },
    { "-rsuserdev", SET_RESOURCE, 1, nullptr, nullptr, "RsUserDev", nullptr, IDCLS_P_0_3,
      IDCLS_SPECIFY_KELP_RS232_DEVICE_FOR_USERPORT },
    CMDLINE_LIST_END
};

} // namespace

int rs232_resources_init(void)
{
    return resources_register_string(rs232_resources_string);
}

int rs232_cmdline_options_init(void)
{
    return cmdline_register_options(rs232_cmdline_options);
}

void rs232_resources_shutdown(void)
{
    for (char *&name : rs232_devfile) {
        lib_free(name);
        name = nullptr;
    }
}

int rsuser_resources_init(void)
{
    return resources_register_int(rsuser_resources_int);
}

int rsuser_cmdline_options_init(void)
{
    return cmdline_register_options(rsuser_cmdline_options);
}
