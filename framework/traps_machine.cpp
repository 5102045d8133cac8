// The traps' setting VirtualDevices with its options; the listener the machine registered
// (its serial bus) is told of every switch.

#include "framework/traps.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate.h"

// Keeps the value of VirtualDevices and passes each change on. The resource table and the two
// command-line options both lead to traps_set_virtual_devices, which switches the ROM patches,
// stores the value and then informs the registered listener.
static int virtual_devices_setting = 1;
static const traps_machine_hooks_t *machine_hooks = nullptr;

void traps_set_machine_hooks(const traps_machine_hooks_t *hooks)
{
    machine_hooks = hooks;
}

int traps_set_virtual_devices(int value, void *param)
{
    (void)param;
    traps_switch_virtual_devices(value);
    // Stored before the listener runs, so a listener that reads the resource back sees the new
    // value.
    virtual_devices_setting = value;
    if (machine_hooks != nullptr && machine_hooks->virtual_devices_changed != nullptr) {
        machine_hooks->virtual_devices_changed(static_cast<unsigned int>(value));
    }
    return 0;
}

static const resource_int_t resources_int[] = {
    {"VirtualDevices", 1, RESOURCE_EVENT_SHARED, 0, &virtual_devices_setting,
     traps_set_virtual_devices, nullptr},
    RESOURCE_INT_LIST_END
};

// Registers the table that the options refer to by the name "VirtualDevices".
int traps_resources_init(void)
{
    return resources_register_int(resources_int);
}

// Neither option takes an argument; the value 1 or 0 travels in the pointer-typed
// resource_value_t.
static const cmdline_option_t cmdline_options[] = {
    {"-virtualdev", SET_RESOURCE, 0, nullptr, nullptr, "VirtualDevices", (resource_value_t)1, 0,
     IDCLS_ENABLE_GENERAL_MECHANISMS_FOR_FAST_DISK_TAPE_EMULATION},
    {"+virtualdev", SET_RESOURCE, 0, nullptr, nullptr, "VirtualDevices", (resource_value_t)0, 0,
     IDCLS_DISABLE_GENERAL_MECHANISMS_FOR_FAST_DISK_TAPE_EMULATION},
    CMDLINE_LIST_END
};

int traps_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}
