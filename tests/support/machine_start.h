// The start of the main CPU's loop for tests that drive the whole machine: the CPU joined
// to the machine as the main program's loop joins it, then the reset request it starts
// with, served by one pass. Afterwards the test runs the CPU with maincpu_test_run.
#pragma once

void machine_start_cpu_loop(void);
