// Stand-ins for the main CPU's globals that the DTV memory, DMA, blitter and flash
// modules read, so that their tests link without the CPU loop. Include once per test
// program.
#pragma once

#include <cstdint>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"

// Weak: when the real CPU module is linked in, its definitions are used instead.
__attribute__((weak)) uint8_t maincpu_dtv_registers[16];
__attribute__((weak)) uint32_t maincpu_clk;
__attribute__((weak)) interrupt_status_t *maincpu_int_status;
__attribute__((weak)) alarm_context_t *maincpu_alarm_context;
__attribute__((weak)) maincpu_regs_t maincpu_regs;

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
