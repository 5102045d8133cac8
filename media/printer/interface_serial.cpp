// Stand-in until the printers are built: the device-type settings of the serial printers at
// units 4 and 5 and their options exist; no printer is ever attached to the bus.
#include "media/printer/interface_serial.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

int printer_enabled[2];
log_t interface_serial_log = LOG_ERR;

int set_printer_enabled(int value, void *param)
{
    if (value < 0 || value > 2) {
        return -1;
    }
    printer_enabled[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

const resource_int_t resources_int[] = {
    { "Printer4", 0, RESOURCE_EVENT_STRICT, 0, &printer_enabled[0], set_printer_enabled,
      reinterpret_cast<void *>(static_cast<intptr_t>(0)) },
    { "Printer5", 0, RESOURCE_EVENT_STRICT, 0, &printer_enabled[1], set_printer_enabled,
      reinterpret_cast<void *>(static_cast<intptr_t>(1)) },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-device4", SET_RESOURCE, 1, nullptr, nullptr, "Printer4", nullptr, IDCLS_P_TYPE,
      IDCLS_SET_DEVICE_TYPE_FOR_DEVICE_4_0_NONE_1_FS_2_REAL },
    { "-device5", SET_RESOURCE, 1, nullptr, nullptr, "Printer5", nullptr, IDCLS_P_TYPE,
      IDCLS_SET_DEVICE_TYPE_FOR_DEVICE_5_0_NONE_1_FS_2_REAL },
    CMDLINE_LIST_END
};

} // namespace

int printer_interface_serial_resources_init(void)
{
    return resources_register_int(resources_int);
}

int printer_interface_serial_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void printer_interface_serial_init(void)
{
    interface_serial_log = log_open("Serial Interface");
}

void printer_interface_serial_shutdown(void) {}
