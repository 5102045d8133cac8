// Stand-in for true-drive emulation until it is built: the drive settings of units 8-11 and
// their options are registered and stored; no drive context, CPU or disk exists, so every
// hook that would run or catch up a drive has nothing to do.
#include "drive/drive.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

constexpr int NUM_DRIVES = 4;

int drive_type[NUM_DRIVES];
int drive_extend_image_policy[NUM_DRIVES];
int drive_true_emulation = 1;

#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

int set_drive_type(int value, void *param)
{
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (unit < 0 || unit >= NUM_DRIVES || value < 0) {
        return -1;
    }
    drive_type[unit] = value;
    return 0;
}

int set_extend_image_policy(int value, void *param)
{
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (unit < 0 || unit >= NUM_DRIVES || value < 0 || value > 2) {
        return -1;
    }
    drive_extend_image_policy[unit] = value;
    return 0;
}

// There are no drives to switch on or off: the value is only kept.
int set_true_emulation(int value, void *)
{
    drive_true_emulation = value;
    return 0;
}

const char *const type_names[NUM_DRIVES] = { "Drive8Type", "Drive9Type", "Drive10Type", "Drive11Type" };

const resource_int_t extend_resources[] = {
    { "Drive8ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_extend_image_policy[0],
      set_extend_image_policy, UNIT_PARAM(0) },
    { "Drive9ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_extend_image_policy[1],
      set_extend_image_policy, UNIT_PARAM(1) },
    { "Drive10ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_extend_image_policy[2],
      set_extend_image_policy, UNIT_PARAM(2) },
    { "Drive11ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_extend_image_policy[3],
      set_extend_image_policy, UNIT_PARAM(3) },
    RESOURCE_INT_LIST_END
};

const resource_int_t true_emulation_resources[] = {
    { "DriveTrueEmulation", 1, RESOURCE_EVENT_STRICT, 1, &drive_true_emulation, set_true_emulation, nullptr },
    RESOURCE_INT_LIST_END
};

#define UNIT_OPTIONS(n)                                                                                  \
    { "-drive" #n "type", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "Type", nullptr, IDCLS_P_TYPE,     \
      IDCLS_SET_DRIVE_TYPE_0_NO_DRIVE },                                                                 \
    { "-drive" #n "extend", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "ExtendImagePolicy", nullptr,   \
      IDCLS_P_METHOD, IDCLS_SET_DRIVE_40_TRACK_EXTENSION_POLICY_0_NEVER_1_ASK_2_ON_ACCESS },               \
    CMDLINE_LIST_END

const cmdline_option_t unit_options[NUM_DRIVES][3] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

const cmdline_option_t true_emulation_options[] = {
    { "-truedrive", SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", (resource_value_t)1, 0,
      IDCLS_ENABLE_HARDWARE_LEVEL_EMULATION_OF_DISK_DRIVES },
    { "+truedrive", SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", (resource_value_t)0, 0,
      IDCLS_DISABLE_HARDWARE_LEVEL_EMULATION_OF_DISK_DRIVES },
    CMDLINE_LIST_END
};

const drive_machine_hooks_t no_machine = {};
const drive_machine_hooks_t *machine = &no_machine;

int machine_resources_init(void)
{
    return machine->resources_init != nullptr ? machine->resources_init() : 0;
}

int machine_cmdline_options_init(void)
{
    return machine->cmdline_options_init != nullptr ? machine->cmdline_options_init() : 0;
}

} // namespace

void drive_set_machine_hooks(const drive_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

void drive_setup_context(void)
{
}

int drive_resources_type_init(unsigned int default_type)
{
    for (int i = 0; i < NUM_DRIVES; i++) {
        const resource_int_t r[2] = {
            { type_names[i], i == 0 ? static_cast<int>(default_type) : 0, RESOURCE_EVENT_SHARED, 0,
              &drive_type[i], set_drive_type, UNIT_PARAM(i) },
            RESOURCE_INT_LIST_END
        };
        if (resources_register_int(r) < 0) {
            return -1;
        }
    }
    return 0;
}

// The per-unit settings, the machine's drive settings (the drive types among them), then the
// true-drive switch.
int drive_resources_init(void)
{
    if (resources_register_int(extend_resources) < 0 || machine_resources_init() < 0) {
        return -1;
    }
    return resources_register_int(true_emulation_resources);
}

int drive_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    if (machine_cmdline_options_init() < 0) {
        return -1;
    }
    return cmdline_register_options(true_emulation_options);
}

void drive_resources_shutdown(void)
{
    if (machine->resources_shutdown != nullptr) {
        machine->resources_shutdown();
    }
}

int drive_init(void)
{
    return 0;
}

void drive_reset(void)
{
}

void drive_shutdown(void)
{
}

void drive_vsync_hook(void)
{
}

void drive_gcr_data_writeback_all(void)
{
}

void drivecpu_early_init_all(void)
{
}

void drivecpu_execute_all(CLOCK)
{
}

void drivecpu_prevent_clk_overflow_all(CLOCK)
{
}
