// Stand-in until the printers are built: the userport printer's switch and its options
// exist; no driver is opened behind it.
#include "media/printer/interface_userport.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

int userport_printer_enabled = 0;

int set_userport_printer_enabled(int value, void *)
{
    userport_printer_enabled = value ? 1 : 0;
    return 0;
}

const resource_int_t resources_int[] = {
    { "PrinterUserport", 0, RESOURCE_EVENT_STRICT, 0, &userport_printer_enabled, set_userport_printer_enabled,
      nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pruser", SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", (resource_value_t)1, 0,
      IDCLS_ENABLE_THE_USERPORT_PRINTER_EMULATION },
    { "+pruser", SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", (resource_value_t)0, 0,
      IDCLS_DISABLE_THE_USERPORT_PRINTER_EMULATION },
    CMDLINE_LIST_END
};

} // namespace

int printer_interface_userport_resources_init(void)
{
    return resources_register_int(resources_int);
}

int printer_interface_userport_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}
