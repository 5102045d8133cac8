// The monitor windows as the monitor opens, suspends, resumes and closes them. Until the
// monitor has windows of its own its one window is the terminal console.
#pragma once

#include "monitor/monitor_ui.h"

// Registers the monitor windows with the monitor (console_init calls it).
void monwin_init(void);

console_t *monwin_open(void);
void monwin_set_interface(monitor_interface_t **table, int count);
void monwin_notify_change(void);
void monwin_suspend(void);
console_t *monwin_resume(void);
void monwin_close(void);
int monwin_out(const char *text);
char *monwin_in(const char *prompt, int *input_ended);
