// The drive CPUs' records and life cycle: setup, the clock guards and alarm contexts, the
// memory map and reset, the skip rule when a unit wakes up, the VIAs and RIOTs the families
// put on a unit's CPU, and the monitor's view of a drive's memory space. The catch-up loop
// is drivecpu_loop.cpp.
#include "drive/drivecpu.h"

#include <cstdint>

#include "drive/drivemem.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "chips/riotcore.h"
#include "chips/viacore.h"

interrupt_status_t *drivecpu_int_status[DRIVE_NUM];

namespace {

const drivecpu_monitor_hooks_t no_monitor = {};
const drivecpu_monitor_hooks_t *monitor = &no_monitor;

drive_context_t *context_of(void *context)
{
    return static_cast<drive_context_t *>(context);
}

CLOCK main_clock(void)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    return m->main_clk != nullptr ? *m->main_clk : 0;
}

} // namespace

void drivecpu_set_monitor_hooks(const drivecpu_monitor_hooks_t *hooks)
{
    monitor = hooks != nullptr ? hooks : &no_monitor;
}

const drivecpu_monitor_hooks_t *drivecpu_monitor_hooks(void)
{
    return monitor;
}

// ---- Life cycle -------------------------------------------------------------------------

void drivecpu_setup_context(drive_context_t *drv)
{
    drivecpu_context_t *cpu = static_cast<drivecpu_context_t *>(lib_calloc(1, sizeof(drivecpu_context_t)));
    drv->cpu = cpu;
    drv->cpud = static_cast<drivecpu_data_t *>(lib_calloc(1, sizeof(drivecpu_data_t)));
    drv->parallel = static_cast<drive_parallel_funcs_t *>(lib_calloc(1, sizeof(drive_parallel_funcs_t)));

    cpu->int_status = interrupt_status_new();
    interrupt_status_init(cpu->int_status, &cpu->last_opcode_info);
    drivecpu_int_status[drv->unit] = cpu->int_status;
    cpu->stack_page = nullptr;
    cpu->rmw_flag = 0;
    cpu->fetch_base = nullptr;
    cpu->fetch_limit = -1;
    cpu->snapshot_name = string_format("DRIVECPU%u", drv->unit);
    cpu->identification = string_format("DRIVE#%u", drv->unit + 8);
    cpu->monitor_space = monitor->memspace_of_drive != nullptr ? monitor->memspace_of_drive(static_cast<int>(drv->unit))
                                                               : static_cast<int>(drv->unit) + 2;
    cpu->monitor_interface = monitor->interface_new != nullptr ? monitor->interface_new(drv) : nullptr;
    // Until the map is built every page is open bus.
    drivemem_init(drv, DRIVE_TYPE_NONE);
}

// The clock guards and alarm contexts, then the families' chips, which make their alarms.
void drivecpu_early_init_all(void)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    for (drive_context_t *drv : drive_context) {
        drivecpu_context_t *cpu = drv->cpu;
        if (cpu == nullptr || cpu->alarm_context != nullptr) {
            continue;
        }
        cpu->clk_guard = clk_guard_new(drv->clock, 0xfff00000u);
        cpu->alarm_context = alarm_context_new(cpu->identification);
        if (m->drive_init != nullptr) {
            m->drive_init(drv);
        }
    }
}

void drivecpu_shutdown(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    if (cpu->alarm_context != nullptr) {
        alarm_context_destroy(cpu->alarm_context);
    }
    if (cpu->clk_guard != nullptr) {
        clk_guard_destroy(cpu->clk_guard);
    }
    if (cpu->monitor_interface != nullptr && monitor->interface_destroy != nullptr) {
        monitor->interface_destroy(cpu->monitor_interface);
    }
    interrupt_status_destroy(cpu->int_status);
    drivecpu_int_status[drv->unit] = nullptr;
    lib_free(cpu->snapshot_name);
    lib_free(cpu->identification);
    const drive_machine_hooks_t *m = drive_machine_hooks();
    if (m->drive_shutdown != nullptr) {
        m->drive_shutdown(drv);
    }
    lib_free(drv->parallel);
    lib_free(drv->cpud);
    lib_free(cpu);
    drv->parallel = nullptr;
    drv->cpud = nullptr;
    drv->cpu = nullptr;
}

void drivecpu_init(drive_context_t *drv, unsigned int type)
{
    drivemem_init(drv, type);
    drivecpu_reset(drv);
}

// The loop performs the reset sequence before the next instruction; a pending monitor
// entry survives.
void drivecpu_reset(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    *drv->clock = 0;
    drivecpu_reset_clk(drv);
    const bool monitor_request = (cpu->int_status->global_pending_int & IK_MONITOR) != 0;
    interrupt_status_reset(cpu->int_status);
    if (monitor_request) {
        interrupt_monitor_trap_on(cpu->int_status);
    }
    interrupt_trigger_reset(cpu->int_status);
}

void drivecpu_reset_clk(drive_context_t *drv)
{
    drv->cpu->last_clk = main_clock();
    drv->cpu->overrun = 0;
}

void drivecpu_trigger_reset(unsigned int unit)
{
    if (unit < DRIVE_NUM && drive_context[unit]->cpu != nullptr) {
        interrupt_trigger_reset(drive_context[unit]->cpu->int_status);
    }
}

// A unit left behind by more than 16,777,215 main cycles, whose own clock shows it ran
// before, drops the backlog instead of running it.
void drivecpu_wake_up(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    const CLOCK main_clk = main_clock();
    if (main_clk - cpu->last_clk > 0xffffff && *drv->clock > 934639) {
        log_message(drv->drive->log, "Skipping cycles.");
        cpu->last_clk = main_clk;
    }
}

void drivecpu_sleep(void)
{
}

// ---- Chips on the unit's bus --------------------------------------------------------------

namespace {

// What a VIA and a RIOT of the unit have alike: the name, the unit's clock and the CPU's
// read-modify-write flag, the owner's data and record.
template <class Chip, class Hooks>
Chip *new_chip(drive_context_t *drv, char *name, void *prv, const Hooks &hooks)
{
    Chip *chip = static_cast<Chip *>(lib_calloc(1, sizeof(Chip)));
    chip->myname = name;
    chip->clk_ptr = drv->clock;
    chip->rmw_flag = &drv->cpu->rmw_flag;
    chip->prv = prv;
    chip->context = drv;
    chip->hooks = hooks;
    return chip;
}

} // namespace

via_context_t *drivecpu_via_new(drive_context_t *drv, char *name, char *module_name, void *prv,
                                const via_hooks_t &hooks)
{
    via_context_t *via = new_chip<via_context_t>(drv, name, prv, hooks);
    viacore_setup_context(via);
    via->my_module_name = module_name;
    via->irq_kind = IK_IRQ;
    return via;
}

void drivecpu_via_init(drive_context_t *drv, via_context_t *via)
{
    viacore_init(via, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}

riot_context_t *drivecpu_riot_new(drive_context_t *drv, char *name, void *prv, const riot_hooks_t &hooks)
{
    riot_context_t *riot = new_chip<riot_context_t>(drv, name, prv, hooks);
    riotcore_setup_context(riot);
    return riot;
}

void drivecpu_riot_init(drive_context_t *drv, riot_context_t *riot)
{
    riotcore_init(riot, drv->cpu->alarm_context, drv->cpu->clk_guard);
}

// ---- The monitor's view -------------------------------------------------------------------

uint8_t drivecpu_bank_read(int bank, uint16_t address, void *context)
{
    (void)bank;
    drive_context_t *drv = context_of(context);
    return drv->cpud->read_func[address >> 8](drv, address);
}

uint8_t drivecpu_bank_peek(int bank, uint16_t address, void *context)
{
    return drivecpu_bank_read(bank, address, context);
}

void drivecpu_bank_write(int bank, uint16_t address, uint8_t value, void *context)
{
    (void)bank;
    drive_context_t *drv = context_of(context);
    drv->cpud->store_func[address >> 8](drv, address, value);
}

// On: the reporting pair over the active tables, and no plain-memory shortcuts (every
// access is reported); off: the real map again.
void drivecpu_toggle_watchpoints(int flag, void *context)
{
    drive_context_t *drv = context_of(context);
    drivecpu_data_t *cpud = drv->cpud;
    for (int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        cpud->read_func[i] = flag ? cpud->read_func_watch[i] : cpud->read_func_nowatch[i];
        cpud->store_func[i] = flag ? cpud->store_func_watch[i] : cpud->store_func_nowatch[i];
        cpud->read_direct[i] = flag ? nullptr : cpud->read_direct_nowatch[i];
        cpud->store_direct[i] = flag ? nullptr : cpud->store_direct_nowatch[i];
    }
    drivecpu_map_changed(drv);
}

struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int unit)
{
    return unit < DRIVE_NUM && drive_context[unit]->cpu != nullptr ? drive_context[unit]->cpu->monitor_interface
                                                                  : nullptr;
}
