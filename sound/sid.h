// The SID front end as the rest of the emulator reaches it: its settings and options,
// reset and the machine clock it is told about.
#pragma once

int sid_resources_init(void);
int sid_cmdline_options_init(void);
void sid_reset(void);
void sid_set_machine_parameter(unsigned int clock_rate);
