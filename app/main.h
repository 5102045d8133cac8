// The main program: start-up in its fixed order up to the main CPU's loop, the machine's
// start-up and the shutdown in its own fixed order. This is the one place that knows every
// subsystem and wires them together.
#pragma once

#include <string>
#include <vector>

// The program: -1 when start-up fails; on success it never returns.
int main_program(int argc, char **argv);
int init_resources(void);
int init_cmdline_options(void);
int init_main(void);

// The machine's start-up and shutdown.
int machine_init(void);
void machine_shutdown(void);

// Test seams. A test may put its own function in place of the main CPU's loop, which never
// returns; main_program then returns 0 when that function returns. The trace, while on,
// lists the steps of start-up and shutdown by the names of the functions they call.
typedef void (*main_cpu_loop_t)(void);
void main_set_cpu_loop(main_cpu_loop_t loop);  // NULL: the main CPU's own loop
void main_trace_enable(int on);                // also clears the trace
const std::vector<std::string> &main_trace(void);
