// The main CPU's side for the tests of the DTV memory, DMA, blitter and flash modules: the
// real CPU module's globals (its clock, registers, alarm context and interrupt status),
// set up and driven here without running the CPU loop.
#pragma once

#include <cstdint>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"

// A "MainCPU" alarm context and interrupt status, made once per test program.
inline void dtv_fake_cpu_init()
{
    if (!maincpu_alarm_context) {
        maincpu_alarm_context = alarm_context_new("MainCPU");
        maincpu_int_status = interrupt_status_new();
    }
}

// Advances the clock by n cycles, running the alarms that come due.
inline void dtv_fake_cpu_run(uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        maincpu_clk++;
        alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
    }
}

// The machine reset's segment map: all four segments RAM, identity blocks.
inline void dtv_identity_map()
{
    maincpu_dtv_registers[8] = 0x55;
    for (int i = 0; i < 4; i++) {
        maincpu_dtv_registers[12 + i] = (uint8_t)i;
    }
}
