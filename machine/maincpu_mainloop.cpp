// The main CPU's entry from the main program: the CPU is connected to the machine layer
// and the trap list here, so that the CPU core itself runs without a machine in tests.
#include "machine/maincpu.h"

#include <cstddef>

#include "machine/c64dtvmem.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/traps_maincpu.h"
#include "monitor/monitor.h"

void maincpu_connect_machine(void)
{
    static const maincpu_machine_hooks_t machine = {
        .machine_jam = machine_jam,
        .machine_handle_cpu_reset = machine_handle_cpu_reset,
        .machine_trigger_reset = machine_trigger_reset,
        .traps_handler = traps_handler,
        .rom_trap_allowed = c64dtvmem_rom_trap_allowed,
    };
    maincpu_set_machine_hooks(&machine);
}

void maincpu_mainloop(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_machine_hooks.machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_loop_forever();
}

// The monitor reads and writes the register record in its own layout.
static_assert(sizeof(maincpu_regs_t) == sizeof(mon_dtv_regs_t));
static_assert(offsetof(maincpu_regs_t, z) == offsetof(mon_dtv_regs_t, z));
static_assert(offsetof(maincpu_regs_t, r3) == offsetof(mon_dtv_regs_t, r));
static_assert(offsetof(maincpu_regs_t, yxm) == offsetof(mon_dtv_regs_t, yxm));
static_assert(offsetof(maincpu_regs_t, z) == offsetof(mon_cpu_regs_t, z));

void maincpu_monitor_interface_fill(void)
{
    monitor_interface_t *mi = maincpu_monitor_interface;
    if (mi == nullptr) {
        return;
    }
    *mi = monitor_interface_t{
        .cpu_regs = &maincpu_regs,
        .second_regs = nullptr,
        .int_status = maincpu_int_status,
        .clk = &maincpu_clk,
        .current_bank = 0,
        .bank_list = c64dtvmem_bank_list,
        .bank_from_name = c64dtvmem_bank_from_name,
        .read = c64dtvmem_bank_read,
        .peek = c64dtvmem_bank_peek,
        .write = c64dtvmem_bank_write,
        .ioreg_list_get = c64dtvmem_ioreg_list_get,
        .toggle_watchpoints = c64dtvmem_toggle_watchpoints,
        .set_bank_base = nullptr,
        .get_line_cycle = machine_get_line_cycle,
        .context = mi->context,  // left as allocated
    };
}

// The main program answers the JAM question in the CPU's terms.
static_assert(JAM_NONE == MAINCPU_JAM_CONTINUE && JAM_RESET == MAINCPU_JAM_RESET && JAM_POWER_UP == MAINCPU_JAM_POWER_UP
                  && JAM_MONITOR == MAINCPU_JAM_MONITOR,
              "JAM answers");
