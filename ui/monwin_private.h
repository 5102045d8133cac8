// What the monitor windows' files share beyond monwin.h.
#pragma once

#include "ui/monwin.h"

struct host_icon_t;

// ---- monwin_frame.cpp --------------------------------------------------------------------------
// The frame "Sorrel monitor" at 0, 0, 472 x 354 with its menu and tool bar, no window in it
// yet; NULL when the host makes none.
host_window_t *monwin_frame_create(void);
// Destroys the frame with its windows (the console stays in the console list).
void monwin_frame_destroy(void);
textwin_t *monwin_console_window(void);
// The console record handed to the monitor: a copy of the open console's record.
console_t *monwin_monitor_console(void);
// The greyed items, and the console item checked while the console is open.
void monwin_update_frame_menu(void);

// ---- monwin_icons.cpp --------------------------------------------------------------------------
// The picture of a tool bar button by its command, NULL for none.
const host_icon_t *monwin_toolbar_icon(int command);
