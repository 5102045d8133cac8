// The main program's own options (help, defaults, console mode, core dumps, autostart,
// autoload, disk and tape images) and the start-up actions they leave for after the
// machine is initialised.
#pragma once

int main_cmdline_options_init(void);
int init_cmdline_parse(int argc, char **argv);
void init_deferred_attach(void);
int init_load_psid(void);
void init_free_autostart_name(void);

int cmdline_attach(const char *name, void *extra_param); // extra_param: the unit number

// What the command line asked for (for the main program and tests).
const char *init_autostart_name(void);
int init_autostart_mode(void);                   // 0 run, 1 load only
const char *init_attach_name(unsigned int unit); // 1 (tape) or 8-11; NULL when none
void init_cmdline_reset_state(void);             // forgets the names (tests)
