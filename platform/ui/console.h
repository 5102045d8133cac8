// Consoles: the text terminals the monitor talks through. Until the console window exists
// the one console is the program's terminal: output goes to standard output, lines come
// from standard input (so a user can drive the monitor from a shell and tests can script it).
#pragma once

#include "monitor/monitor_ui.h"

int console_init(void);        // registers the monitor windows with the monitor; 0
void console_close_all(void);  // closes every console

// The terminal console: 80 columns by 25 rows, it may stay open while the emulation runs.
console_t *console_open_terminal(void);
// Writes formatted text; 0.
int console_out(console_t *console, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes the prompt and returns the next line (new text, without its line end); NULL at
// the end of the input, and from then on. A line read from anything but a terminal is
// written out after the prompt, as a console shows what is typed.
char *console_in(console_t *console, const char *prompt);
void console_close(console_t *console);
// The terminal's input has ended: no line will come from it any more.
bool console_input_ended(void);
