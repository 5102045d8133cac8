// The interrupt calls bound to the main CPU: cycle stealing on its clock, its trap slot,
// and the NMI restore that compares with its clock.
#pragma once

#include "framework/interrupt.h"

void maincpu_steal_cycles(CLOCK start_clk, int num, int extra);
void interrupt_maincpu_trigger_trap(interrupt_trap_func_t trap_func, void *data);
void interrupt_restore_nmi(interrupt_status_t *cs, unsigned int int_num, int value);
