// The machine's lifecycle operations of the main program: reset requests and their routing
// through event playback, recording and netplay, the hook of every main CPU reset, the JAM
// question, the main CPU's alarm context and clock guard, and the debug setting DoCoreDump.
#pragma once

#include "framework/types.h"

// Reset modes.
#define MACHINE_RESET_MODE_SOFT 0
#define MACHINE_RESET_MODE_HARD 1

// Answers of machine_jam to the CPU loops.
#define JAM_NONE 0        // go on
#define JAM_RESET 1       // soft reset
#define JAM_POWER_UP 2    // reset with RAM powered up again
#define JAM_MONITOR 3     // enter the monitor

// Lifecycle.
void machine_trigger_reset(unsigned int mode);
void machine_reset_apply(unsigned int mode);
void machine_reset_event_playback(void *data);
void machine_handle_cpu_reset(void);
int machine_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The main CPU's alarm context ("MainCPU") and clock guard (limit 0xFFF00000).
void maincpu_alarm_context_init(void);
void maincpu_clk_overflow(CLOCK amount, void *data);
void maincpu_setup(void);

// Debug setting.
int debug_resources_init(void);
int debug_set_do_core_dump(int value, void *param);
void debug_set_machine_parameter(unsigned int cycles_per_line, unsigned int lines_per_frame);
