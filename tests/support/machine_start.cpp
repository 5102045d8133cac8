// The main CPU loop's start for whole-machine tests.
#include "support/machine_start.h"

#include <cstdint>

#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"

void machine_start_cpu_loop(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);  // the reset
}
