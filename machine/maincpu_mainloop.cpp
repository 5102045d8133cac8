// The main CPU's entry from the main program: the CPU is connected to the machine layer
// and the trap list here, so that the CPU core itself runs without a machine in tests.
#include "machine/maincpu.h"

#include "framework/main.h"
#include "framework/traps.h"
#include "machine/c64dtvmem.h"
#include "monitor/monitor.h"

void maincpu_mainloop(void)
{
    maincpu_machine_hooks.machine_jam = machine_jam;
    maincpu_machine_hooks.machine_handle_cpu_reset = machine_handle_cpu_reset;
    maincpu_machine_hooks.machine_trigger_reset = machine_trigger_reset;
    maincpu_machine_hooks.traps_handler = traps_handler;
    maincpu_machine_hooks.rom_trap_allowed = c64dtvmem_rom_trap_allowed;

    maincpu_loop_entry();
    maincpu_machine_hooks.machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_loop_forever();
}

void maincpu_monitor_interface_fill(void)
{
    monitor_interface_t *mi = maincpu_monitor_interface;
    if (mi == nullptr) {
        return;
    }
    mi->cpu_regs = &maincpu_regs;
    mi->second_regs = nullptr;
    mi->int_status = maincpu_int_status;
    mi->clk = &maincpu_clk;
    mi->current_bank = 0;
    mi->bank_list = c64dtvmem_bank_list;
    mi->bank_from_name = c64dtvmem_bank_from_name;
    mi->read = c64dtvmem_bank_read;
    mi->peek = c64dtvmem_bank_peek;
    mi->write = c64dtvmem_bank_write;
    mi->ioreg_list_get = nullptr;  // the memory map offers no I/O register list yet
    mi->toggle_watchpoints = c64dtvmem_toggle_watchpoints;
    mi->set_bank_base = nullptr;
    mi->get_line_cycle = maincpu_machine_hooks.machine_get_line_cycle;
}
