// The true-drive units 8-11 as the rest of the emulator reaches them: their settings,
// contexts, start-up, reset and shutdown, the per-frame hook and the drive CPUs' clocks.
// Until true-drive emulation is built, no drive runs: the entry points keep the settings
// and do nothing else.
#pragma once

#include "framework/types.h"

void drive_setup_context(void);
int drive_resources_init(void);
int drive_resources_type_init(unsigned int default_type);
int drive_cmdline_options_init(void);
void drive_resources_shutdown(void);
int drive_init(void);
void drive_reset(void);
void drive_shutdown(void);
void drive_vsync_hook(void);
void drive_gcr_data_writeback_all(void);

// The machine's drive families (their settings, options and the release of the settings),
// which drive_resources_init, drive_cmdline_options_init and drive_resources_shutdown
// include. Filled once by the machine at set-up; empty slots do nothing.
struct drive_machine_hooks_t {
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
    void (*resources_shutdown)(void);
};
void drive_set_machine_hooks(const drive_machine_hooks_t *hooks); // kept, not copied; NULL: none

// The drive CPUs.
void drivecpu_early_init_all(void);
void drivecpu_execute_all(CLOCK main_clk);
void drivecpu_prevent_clk_overflow_all(CLOCK sub);
