// The monitor as the user interface sees it: the console record the monitor talks through,
// the monitor-window layer that the user interface registers, and the calls the user
// interface makes into the monitor (entry on request, abort, queued commands, registers).
#pragma once

#include "monitor/monitor.h"

// ---- The console ---------------------------------------------------------------------------

// The console the monitor writes to and reads from, as its owner fills it. The monitor
// sizes its listings by width and height.
struct console_private_s;
struct console_s {
    int width;             // visible columns
    int height;            // visible rows
    int can_stay_open;     // the console may stay open while the emulation runs
    int output_suspended;  // set: the monitor keeps its output in its own buffer
    struct console_private_s *private_data;
};
typedef struct console_s console_t;

// ---- The monitor windows -------------------------------------------------------------------

// How the monitor opens, suspends, resumes and closes its windows and writes and reads text.
// The user interface fills it once; without it the monitor has no console: its output is
// kept in the buffer and its first line request ends the monitor at once.
struct monitor_ui_hooks_t {
    console_t *(*open)(void);                                     // the monitor's console record
    void (*set_interface)(monitor_interface_t **table, int count);
    void (*notify_change)(void);                                  // refresh every window
    void (*suspend)(void);                                        // left, windows kept open
    console_t *(*resume)(void);
    void (*close)(void);
    int (*out)(const char *text);                                 // dropped without a console
    // The next line typed, as new text; NULL when none was typed: a command was queued
    // meanwhile (mon_command_queued) or the console was closed while the line was awaited
    // (*input_ended left 0), or *input_ended tells why no line can come (below).
    char *(*in)(const char *prompt, int *input_ended);
};
// Why a line request gave no line, in *input_ended.
enum {
    MON_INPUT_MORE = 0,   // lines may still come: the monitor asks again
    MON_INPUT_GONE = 1,   // no console to type in: the monitor is left, the emulation goes on
    MON_INPUT_ENDED = 2,  // the input has ended (standard input closed, Ctrl-D on a terminal):
                          // the monitor ends the program as "quit" does
};
// The record is copied; NULL empties it.
void monitor_set_ui_hooks(const monitor_ui_hooks_t *hooks);

// ---- Calls of the user interface -----------------------------------------------------------

// Queues the monitor's entry before the computer's next instruction (the UI's monitor command).
void monitor_request_entry(void);
// Called from the Ctrl-C handler: long listings stop at their next row.
void monitor_abort(void);
// Queues a command line from the monitor windows: echoed on the console when one is given,
// then the callback (when given) is called with the console and the text.
typedef void (*mon_set_command_callback_t)(console_t *console, const char *text);
void mon_set_command(console_t *console, const char *text, mon_set_command_callback_t callback);
// A command is queued and waits for the monitor (a line request may stop waiting for input).
int mon_command_queued(void);
// The registers of a space as the register windows show them (a new block, lib_free).
mon_reg_list_t *monitor_register_list_get(int mem);
