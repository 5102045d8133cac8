// Stand-in until the printers are built: the names of the three text devices and each
// printer slot's choice among them are registered and kept; no file is opened.
#include "media/printer/output_text.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_DEVICES = 3;
constexpr int NUM_SLOTS = 3;  // units 4 and 5, the userport printer

char *device_name[NUM_DEVICES];
int slot_device[NUM_SLOTS];  // 0-2: text device 1-3

int set_device_name(const char *name, void *param)
{
    util_string_set(&device_name[reinterpret_cast<intptr_t>(param)], name != nullptr ? name : "");
    return 0;
}

int set_slot_device(int value, void *param)
{
    if (value < 0 || value >= NUM_DEVICES) {
        return -1;
    }
    slot_device[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

#define INDEX(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_string_t resources_string[] = {
    { "PrinterTextDevice1", "kelpprnt.out", RESOURCE_EVENT_NONE, nullptr, &device_name[0], set_device_name, INDEX(0) },
    { "PrinterTextDevice2", "LPT1:", RESOURCE_EVENT_NONE, nullptr, &device_name[1], set_device_name, INDEX(1) },
    { "PrinterTextDevice3", "LPT2:", RESOURCE_EVENT_NONE, nullptr, &device_name[2], set_device_name, INDEX(2) },
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    { "Printer4TextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[0], set_slot_device, INDEX(0) },
    { "Printer5TextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[1], set_slot_device, INDEX(1) },
    { "PrinterUserportTextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[2], set_slot_device, INDEX(2) },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-prtxtdev1", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice1", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-prtxtdev2", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice2", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-prtxtdev3", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice3", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-pr4txtdev", SET_RESOURCE, 1, nullptr, nullptr, "Printer4TextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_IEC_PRINTER_4 },
    { "-pr5txtdev", SET_RESOURCE, 1, nullptr, nullptr, "Printer5TextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_IEC_PRINTER_5 },
    { "-prusertxtdev", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportTextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

} // namespace

int output_text_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int output_text_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void output_text_resources_shutdown(void)
{
    for (char *&name : device_name) {
        lib_free(name);
        name = nullptr;
    }
}
