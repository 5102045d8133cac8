// The state of one console window and what the console's files share of it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ui/console.h"

struct host_event_t;

enum { CONSOLE_HISTORY = 20, CONSOLE_INPUT_MAX = 256 };

struct console_private_s {
    console_t console;               // handed to the users; its private_data is this record
    std::string title;               // the key under which the console is found again
    FILE *log;                       // the open log file, or none
    std::string log_path;            // its name, for the report when it cannot be written
    std::optional<std::string> history[CONSOLE_HISTORY];
    int history_fill;                // the entry written next
    int browse;                      // how many entries back the line shown comes from (0-20)
    int cursor_x, cursor_y;          // the cell where the next character goes
    int input_x, input_y;            // where the current input line begins on the screen
    bool in_input;                   // the input start is valid
    int scroll_count;                // scrolls since the count was last cleared
    int xmax, ymax;                  // columns and rows of the buffer: they only grow
    int cell_width, cell_height;
    textwin_t *window;               // none while the console is closed
    const console_owner_t *owner;
    std::vector<char> buffer;        // xmax x ymax characters, row after row
    bool line_complete;              // the pending line request has ended
    bool closed_while_waiting;       // it ended because the window was closed
    int hide_count;                  // the cursor blinks only at 0
    char input[CONSOLE_INPUT_MAX + 1];
    int input_len, input_pos;
    bool insert;
    bool marking;                    // a button is held and the mark follows the pointer
    bool block;                      // the mark is a rectangle, not a stream
    bool mark_present;
    int anchor_x, anchor_y;
    int mark_xs, mark_ys, mark_xe, mark_ye; // the ends are exclusive
    bool output_abort;               // Esc was pressed
};
typedef struct console_private_s console_private_t;

// ---- console.cpp ---------------------------------------------------------------------------
console_private_t *console_private(const console_t *console); // NULL for the terminal
// The text at the cursor, wrapping and scrolling, with control characters as the
// character writer takes them; nothing goes to the log.
void console_write(console_private_t *p, const char *text);
void console_put_char(console_private_t *p, unsigned char c);
void console_line_feed(console_private_t *p);
void console_scroll(console_private_t *p);
void console_hide_cursor(console_private_t *p);
void console_show_cursor(console_private_t *p);
void console_repaint(console_private_t *p);     // the window shows the buffer as it is now
void console_cursor_back(console_private_t *p); // one cell back, as a backspace moves
void console_cursor_forward(console_private_t *p);
void console_remove_mark(console_private_t *p); // the mark ends unless the mouse is marking
// Writes to the log; a failure is reported and ends the log.
void console_log_write(console_private_t *p, const char *text);

// ---- console_edit.cpp ------------------------------------------------------------------------
void console_redraw_input(console_private_t *p);
void console_set_input_line(console_private_t *p, const char *text);
void console_resize(console_private_t *p, int client_width, int client_height);
// Events of the console's window (keys, characters, the mouse, resizing, closing).
void console_window_event(textwin_t *window, const host_event_t *event);
// The marked text as the clipboard gets it.
std::string console_marked_text(const console_private_t *p);

// ---- console_terminal.cpp ------------------------------------------------------------------
void console_terminal_init(void);
void console_terminal_close(void);
int console_terminal_out(const char *text);
char *console_terminal_in(const char *prompt);
