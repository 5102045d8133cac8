// Consoles: the text terminals the monitor talks through. A console window is a grid of
// character cells in a text window of the monitor's frame: printf-like output that wraps and
// scrolls, line input with editing keys and a history of 20 lines, marks made with the mouse
// and copied to the clipboard, and an optional log file of everything written and typed.
// Consoles are kept by their title: closing a console's window keeps its text, history and
// log, and opening a console of that title again shows them in a new window.
//
// Without windows (the program runs with "-console", or on no display) the one console is
// the program's terminal: output goes to standard output and lines come from standard input,
// so a user can drive the monitor from a shell and tests can script it.
#pragma once

#include <cstdio>
#include <string>

#include "monitor/monitor_ui.h"

struct host_window_t;
struct textwin_t;

int console_init(void);        // registers the monitor windows with the monitor; 0
void console_close_all(void);  // closes every console and frees them all

// ---- Console windows -------------------------------------------------------------------------

// What a console tells the frame whose window it lies in.
struct console_owner_t {
    void (*closed)(console_t *console);   // the user closed the console's window
    void (*resized)(console_t *console);  // after every resize: width and height are new
};

// Opens the console of the title (made when there is none) in a text window of the frame's
// client area, shown maximised when show is HOST_SHOW_MAXIMIZED. A console made now has 80 x
// 25 cells, one found again keeps its text, cursor, history, log and size; its window's
// client area gets that size at the place given (the size given is replaced by it).
console_t *console_open_mdi_child(const char *title, textwin_t **window, const console_owner_t *owner,
                                  host_window_t *frame, int show, int x, int y, int width, int height);
textwin_t *console_window(const console_t *console);   // NULL while it has none
// Writes formatted text at the cursor: 0, or -1 when Esc asked for the output to stop.
int console_out(console_t *console, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes the prompt and returns the next line typed (new text without its line end). NULL
// when the window was closed while the line was awaited, or when the console has no window;
// the terminal's NULL means its input has ended.
char *console_in(console_t *console, const char *prompt);
// Ends a line request now with the input line as it stands (a command was queued for the
// monitor meanwhile).
void console_end_input(console_t *console);
// Closes the window as its close box does: the owner is told, a line request ends with NULL.
void console_close_window(console_t *console);
// Destroys the window; the console stays in the list.
void console_close(console_t *console);

// The console log's file selector (Ctrl+L): asks for a file and returns it opened, with its
// name in path, or NULL when the user cancels. The user interface's selector
// (ui_save_console_log) unless another is set; NULL sets that one again.
typedef FILE *(*console_log_selector_t)(host_window_t *owner, std::string *path);
void console_set_log_selector(console_log_selector_t selector);

// ---- The terminal console -------------------------------------------------------------------

// The terminal console: 80 columns by 25 rows, it may stay open while the emulation runs.
console_t *console_open_terminal(void);
// The terminal's input has ended: no line will come from it any more.
bool console_input_ended(void);
