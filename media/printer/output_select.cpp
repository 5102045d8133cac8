// Stand-in until the printers are built: the output setting of each printer slot accepts
// the names of the outputs ("graphics", "text") and keeps the choice; nothing is written.
#include "media/printer/output_select.h"

#include <cstdint>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_SLOTS = 3;  // units 4 and 5, the userport printer

const char *const output_names[] = {"graphics", "text"};

char *output_name[NUM_SLOTS];

int set_output(const char *name, void *param)
{
    const auto slot = reinterpret_cast<intptr_t>(param);
    for (const char *known : output_names) {
        if (name != nullptr && std::strcmp(name, known) == 0) {
            util_string_set(&output_name[slot], name);
            return 0;
        }
    }
    return -1;
}

#define SLOT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_string_t resources_string[] = {
    { "Printer4Output", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[0], set_output, SLOT(0) },
    { "Printer5Output", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[1], set_output, SLOT(1) },
    { "PrinterUserportOutput", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[2], set_output, SLOT(2) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pr4output", SET_RESOURCE, 1, nullptr, nullptr, "Printer4Output", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_DEVICE_4 },
    { "-pr5output", SET_RESOURCE, 1, nullptr, nullptr, "Printer5Output", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_DEVICE_5 },
    { "-pruseroutput", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportOutput", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_THE_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

} // namespace

int output_select_resources_init(void)
{
    return resources_register_string(resources_string);
}

int output_select_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void output_select_resources_shutdown(void)
{
    for (char *&name : output_name) {
        lib_free(name);
        name = nullptr;
    }
}
