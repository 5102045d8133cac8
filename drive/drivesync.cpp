// The drives' clocks against the computer's: the fixed-point ratio, the conversion tables
// each catch-up reads instead of multiplying, the 1570/1571 fast mode, the catch-up of all
// units, and the shift against the main clock's overflow.
#include "drive/drivesync.h"

#include "drive/drivecpu.h"
#include "drive/rotation.h"
#include "framework/clkguard.h"

CLOCK drive_sync_factor;

// Drive cycles at 1 MHz per main cycle in 16.16 fixed point: 66,517 for PAL, 64,079 for
// NTSC.
void drivesync_set_machine_clock(long cycles_per_second)
{
    if (cycles_per_second <= 0) {
        return;
    }
    drive_sync_factor = static_cast<CLOCK>(1000000.0 / static_cast<double>(cycles_per_second) * 65536.0);
    for (drive_context_t *drv : drive_context) {
        drivesync_build_table(drv);
    }
}

// Entry n: n main cycles in drive cycles, at the unit's clock multiplier.
void drivesync_build_table(drive_context_t *drv)
{
    drivecpu_data_t *cpud = drv->cpud;
    if (cpud == nullptr) {
        return;
    }
    const CLOCK step = drive_sync_factor * static_cast<CLOCK>(drv->drive->clock_multiplier);
    for (CLOCK n = 0; n < DRIVE_CLK_CONV_ENTRIES; n++) {
        const CLOCK v = n * step;
        cpud->clk_conv_int[n] = v >> 16;
        cpud->clk_conv_frac[n] = v & 0xffff;
    }
}

void drivesync_clock_frequency(unsigned int type, drive_t *drive)
{
    drive->clock_multiplier = (type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1581) ? 2 : 1;
}

void drivesync_set_1571_2mhz(int flag, drive_context_t *drv)
{
    if (!drive_initialised) {
        return;
    }
    drive_t *drive = drv->drive;
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
    rotation_init(flag ? 1 : 0, drv->unit);
    drive->clock_multiplier = flag ? 2 : 1;
    drivesync_build_table(drv);
}

void drivecpu_execute_all(CLOCK main_clk)
{
    if (!drive_initialised) {
        return;
    }
    for (drive_context_t *drv : drive_context) {
        if (drv->drive->enabled) {
            drivecpu_execute(drv, main_clk);
        }
    }
}

// A unit far enough behind first catches up with the main clock as it was, so that its
// backlog survives the shift; a unit that is off just follows the main clock. Then each
// drive clock's own guard.
void drivecpu_prevent_clk_overflow_all(CLOCK amount)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    for (drive_context_t *drv : drive_context) {
        drivecpu_context_t *cpu = drv->cpu;
        if (cpu == nullptr) {
            continue;
        }
        if (amount != 0 && m->main_clk != nullptr) {
            if (drv->drive->enabled) {
                if (cpu->last_clk < amount) {
                    drivecpu_execute_all(*m->main_clk + amount);
                }
                cpu->last_clk -= amount;
            } else {
                cpu->last_clk = *m->main_clk;
            }
        }
        if (cpu->clk_guard != nullptr) {
            clk_guard_prevent_overflow(cpu->clk_guard);
        }
    }
}
