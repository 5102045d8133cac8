// The monitor's windows: the frame "Sorrel monitor" with its menu and tool bar, the console
// "Monitor" in its client area, and any number of disassembly and register windows floating
// over it; the layer through which the monitor opens, suspends, resumes and closes them and
// writes and reads text; and the arrangement kept from one use of the monitor to the next in
// the setting MonitorDimensions.
//
// The frame is a second window of the host beside the emulation window (an SDL window of its
// own), not a part of the emulation window: the monitor stays usable while the emulation runs
// with the windows kept open, it never covers the picture, it has a menu of its own, and its
// place and size are kept as a window's are. The console, disassembly and register windows
// are text windows drawn inside the frame (ui/textwin.h).
//
// Without windows (the program runs with "-console", or the host has no display) the monitor
// uses the terminal console instead: opening gives the terminal console, suspending keeps it
// with the monitor's output held back, closing lets go of it, and a line request reads the
// terminal until its input ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/monitor_ui.h"

struct host_event_t;
struct host_menu_t;
struct host_toolbar_t;
struct host_window_t;
struct textwin_t;

// ---- monwin.cpp: the layer the monitor calls -------------------------------------------------

// Registers the monitor windows with the monitor (console_init calls it). Windows are used
// when the host is not the headless one; monwin_set_windowed overrides that.
void monwin_init(void);
void monwin_set_windowed(int windowed);
int monwin_windowed(void);

console_t *monwin_open(void);
void monwin_set_interface(monitor_interface_t **table, int count);
void monwin_notify_change(void);
void monwin_suspend(void);
console_t *monwin_resume(void);
void monwin_close(void);
int monwin_out(const char *text);
char *monwin_in(const char *prompt, int *input_ended);

// ---- monwin_frame.cpp: the frame, its menu, tool bar and commands ----------------------------

host_window_t *monwin_frame(void);             // NULL while the windows are closed
console_t *monwin_console(void);               // the open console, NULL when none is open
const host_menu_t *monwin_menu(void);
const host_toolbar_t *monwin_toolbar(void);
// The frame's events and those of its text windows: 1 when the event was one of them.
int monwin_handle_event(const host_event_t *event);
void monwin_command(int id);                   // a command of the menu or the tool bar
// Opens (open 1, maximised) or closes the console as its close box does.
void monwin_toggle_console(int open);
textwin_t *monwin_show_console(int open, int show, int x, int y, int width, int height);
textwin_t *monwin_open_disassembly(void);
textwin_t *monwin_open_registers(void);
// The floating windows, newest first.
const std::vector<textwin_t *> &monwin_floating(void);
// A floating window larger than the room right of and below its place grows the frame so
// that it is seen whole.
void monwin_keep_inside_frame(textwin_t *window);
// A disassembly or register window was closed by the user: forgotten and destroyed.
void monwin_close_view(textwin_t *window);
// The memory-space items of menu and tool bar for a window and its space: enabled only with
// true drive emulation; its title names the space then. Called when such a window becomes
// active or switches its space; when it stops being active the items are greyed.
void monwin_update_memspace(textwin_t *window);
void monwin_memspace_window_activated(textwin_t *window, int active);
textwin_t *monwin_active_memspace_window(void);

// Window kinds of the arrangement.
enum { MONWIN_CONSOLE = 1, MONWIN_DISASSEMBLY = 2, MONWIN_REGISTERS = 3 };
// A window's kind: the disassembly and register windows say theirs, any other is a console.
int monwin_kind(const textwin_t *window);

// ---- monwin_views.cpp: the disassembly and register windows ---------------------------------

// Each of them, a floating window of the frame.
textwin_t *monwin_disassembly_create(host_window_t *frame);
textwin_t *monwin_registers_create(host_window_t *frame);
int monwin_view_kind(const textwin_t *window);  // 2, 3, or 0 for another window
void monwin_view_destroy(textwin_t *window);
void monwin_view_refresh(textwin_t *window);     // the model follows the program counter
void monwin_view_save(textwin_t *window);        // register windows keep their values
void monwin_view_repaint(textwin_t *window);
void monwin_view_set_memspace(textwin_t *window, int id); // by the command 312, 313 or 314
int monwin_view_memspace(const textwin_t *window);
// The name of a memory space as the windows' titles show it ("" for none).
const char *monwin_memspace_name(int memspace);

// ---- monwin_layout.cpp: the MonitorDimensions text ----------------------------------------

// A window's place as the layout keeps it: a Windows WINDOWPLACEMENT as it lies in memory,
// little-endian, 44 bytes.
struct monwin_placement_t {
    int32_t length;           // 44
    int32_t flags;
    int32_t show;             // 1 normal, 2 minimised, 3 maximised
    int32_t min_x, min_y;
    int32_t max_x, max_y;
    int32_t left, top, right, bottom; // where it is when shown normally
};
enum { MONWIN_PLACEMENT_SIZE = 44 };
void monwin_placement_put(std::vector<uint8_t> *payload, const monwin_placement_t &placement);
monwin_placement_t monwin_placement_get(const uint8_t *bytes);
// The text of a payload: a header group (length and check byte) and the payload's groups of
// four printable characters.
std::string monwin_layout_encode(const std::vector<uint8_t> &payload);
// The payload of a text: false when it is missing, too short, damaged, or its check fails.
bool monwin_layout_decode(const char *text, std::vector<uint8_t> *payload);
