// The interrupt calls bound to the main CPU: cycle stealing on its clock, its trap slot,
// and the NMI restore that compares with its clock.

#include "machine/interrupt_maincpu.h"

#include "framework/interrupt.h"
#include "machine/maincpu.h"

void maincpu_steal_cycles(CLOCK start_clk, int num, int extra)
{
    interrupt_steal_cycles(maincpu_int_status, &maincpu_clk, start_clk, num, extra);
}

void interrupt_maincpu_trigger_trap(interrupt_trap_func_t trap_func, void *data)
{
    interrupt_trigger_trap(maincpu_int_status, trap_func, data);
}

void interrupt_restore_nmi(interrupt_status_t *cs, unsigned int int_num, int value)
{
    interrupt_restore_nmi_clk(cs, int_num, value, maincpu_clk);
}
