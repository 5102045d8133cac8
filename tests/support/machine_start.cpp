// The main CPU loop's start for whole-machine tests.
#include "support/machine_start.h"

#include <cstdint>

#include "framework/traps.h"
#include "machine/c64dtvmem.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/traps_maincpu.h"

void machine_start_cpu_loop(void)
{
    maincpu_machine_hooks.machine_jam = machine_jam;
    maincpu_machine_hooks.machine_handle_cpu_reset = machine_handle_cpu_reset;
    maincpu_machine_hooks.machine_trigger_reset = machine_trigger_reset;
    maincpu_machine_hooks.traps_handler = traps_handler;
    maincpu_machine_hooks.rom_trap_allowed = c64dtvmem_rom_trap_allowed;
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);  // the reset
}
