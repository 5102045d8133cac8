// Stand-in for true-drive emulation until it is built: the drive-type settings of units
// 8-11 are registered and stored; no drive context, CPU or disk exists, so every hook that
// would run or catch up a drive has nothing to do.
#include "drive/drive.h"

#include <cstdint>

#include "framework/resources.h"

namespace {

constexpr int NUM_DRIVES = 4;

int drive_type[NUM_DRIVES];

int set_drive_type(int value, void *param)
{
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (unit < 0 || unit >= NUM_DRIVES || value < 0) {
        return -1;
    }
    drive_type[unit] = value;
    return 0;
}

const char *const type_names[NUM_DRIVES] = { "Drive8Type", "Drive9Type", "Drive10Type", "Drive11Type" };

} // namespace

void drive_setup_context(void)
{
}

int drive_resources_type_init(unsigned int default_type)
{
    for (int i = 0; i < NUM_DRIVES; i++) {
        const resource_int_t r[2] = {
            { type_names[i], i == 0 ? static_cast<int>(default_type) : 0, RESOURCE_EVENT_SHARED, 0,
              &drive_type[i], set_drive_type, reinterpret_cast<void *>(static_cast<intptr_t>(i)) },
            RESOURCE_INT_LIST_END
        };
        if (resources_register_int(r) < 0) {
            return -1;
        }
    }
    return 0;
}

int drive_resources_init(void)
{
    return drive_resources_type_init(1541);
}

int drive_cmdline_options_init(void)
{
    return 0;
}

void drive_resources_shutdown(void)
{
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
