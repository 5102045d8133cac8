// Stand-in until the printers are built: the driver setting of each printer slot accepts
// the names of the drivers a printer can have and keeps the choice; nothing prints.
#include "media/printer/driver_select.h"

#include <cstdint>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_SLOTS = 3;  // units 4 and 5, the userport printer

// The registered drivers, by their exact names.
const char *const driver_names[] = {"ascii", "mps803", "nl10"};

char *driver_name[NUM_SLOTS];

int set_driver(const char *name, void *param)
{
    const auto slot = reinterpret_cast<intptr_t>(param);
    for (const char *known : driver_names) {
        if (name != nullptr && std::strcmp(name, known) == 0) {
            util_string_set(&driver_name[slot], name);
            return 0;
        }
    }
    return -1;
}

#define SLOT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_string_t resources_string[] = {
    { "Printer4Driver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[0], set_driver, SLOT(0) },
    { "Printer5Driver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[1], set_driver, SLOT(1) },
    { "PrinterUserportDriver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[2], set_driver, SLOT(2) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pr4drv", SET_RESOURCE, 1, nullptr, nullptr, "Printer4Driver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_DEVICE_4 },
    { "-pr5drv", SET_RESOURCE, 1, nullptr, nullptr, "Printer5Driver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_DEVICE_5 },
    { "-pruserdrv", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportDriver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_THE_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

} // namespace

int driver_select_resources_init(void)
{
    return resources_register_string(resources_string);
}

int driver_select_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void driver_select_resources_shutdown(void)
{
    for (char *&name : driver_name) {
        lib_free(name);
        name = nullptr;
    }
}
