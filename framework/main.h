// The main program: start-up and shutdown order, and the machine's lifecycle operations
// (reset requests, the CPU reset hook, the JAM question, the main CPU's alarm context and
// clock guard, the debug setting DoCoreDump).
#pragma once

#include <string>
#include <vector>

#include "framework/types.h"

// Start-up flags.
extern int console_mode;  // no window user interface and no video output
extern int ksid_mode;     // SID-player mode

// Reset modes.
#define MACHINE_RESET_MODE_SOFT 0
#define MACHINE_RESET_MODE_HARD 1

// Answers of machine_jam to the CPU loops.
#define JAM_NONE 0        // go on
#define JAM_RESET 1       // soft reset
#define JAM_POWER_UP 2    // reset with RAM powered up again
#define JAM_MONITOR 3     // enter the monitor

// The program: -1 when start-up fails; on success it never returns.
int main_program(int argc, char **argv);
int init_resources(void);
int init_cmdline_options(void);
int init_main(void);

// Lifecycle.
void machine_trigger_reset(unsigned int mode);
void machine_reset_apply(unsigned int mode);
void machine_reset_event_playback(void *data);
void machine_handle_cpu_reset(void);
int machine_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
int machine_init(void);
void machine_shutdown(void);

// The main CPU's alarm context ("MainCPU") and clock guard (limit 0xFFF00000).
void maincpu_alarm_context_init(void);
void maincpu_clk_overflow(CLOCK amount, void *data);
void maincpu_setup(void);

// Debug setting.
int debug_resources_init(void);
int debug_set_do_core_dump(int value, void *param);
void debug_set_machine_parameter(unsigned int cycles_per_line, unsigned int lines_per_frame);

// Test seams. A test may put its own function in place of the main CPU's loop, which never
// returns; main_program then returns 0 when that function returns. The trace, while on,
// lists the steps of start-up and shutdown by the names of the functions they call.
typedef void (*main_cpu_loop_t)(void);
void main_set_cpu_loop(main_cpu_loop_t loop);  // NULL: the main CPU's own loop
void main_trace_enable(int on);                // also clears the trace
const std::vector<std::string> &main_trace(void);
