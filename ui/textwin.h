// Text windows as the user interface keeps them: the windows of character cells inside the
// monitor's frame (the console, the disassembly and the register windows). Each has its place
// (shown normally at its own rectangle, maximised over the frame's client area, or minimised
// to a caption along its bottom), the cells it shows, and a handler that gets the events of
// its host window. The frame's client area plays the part of an MDI client: its children can
// be maximised, minimised and have their minimised captions arranged; the other text windows
// float over them; all of them can be cascaded and tiled. All geometry is kept here, so that
// every host shows the same arrangement.
#pragma once

#include <string>
#include <vector>

#include "system/host.h"

struct textwin_t;

// The events a text window's owner gets: CLOSE, ACTIVATE, KEY_DOWN, CHAR, MOUSE_BUTTON,
// MOUSE_MOVE, SCROLL and COMMAND as the host delivers them (system/host.h), and RESIZE
// whenever the client area's size changes, whatever changed it (value the new client width,
// dy the new client height; never for a minimised window). The window may be destroyed in
// the handler.
typedef void (*textwin_handler_t)(textwin_t *window, const host_event_t *event);

// Where a window is: its show state (HOST_SHOW_*) and its outer rectangle when shown normally,
// in the frame's client area.
struct textwin_placement_t {
    int show;
    int x, y, width, height;
};

// A new text window of the frame, shown normally at 0, 0 with no size until it is placed;
// style: HOST_TEXT_*; mdi_child: a child of the client area (it can be maximised and
// minimised) rather than a floating window. NULL when the host makes none.
textwin_t *textwin_create(host_window_t *frame, const char *title, int style, bool mdi_child,
                          textwin_handler_t handler, void *data);
void textwin_destroy(textwin_t *window);
void *textwin_data(const textwin_t *window);
host_window_t *textwin_host(const textwin_t *window);
host_window_t *textwin_frame(const textwin_t *window);
bool textwin_is_mdi_child(const textwin_t *window);
// The text window of a host window, NULL when it is none.
textwin_t *textwin_of(host_window_t *host);
const std::string &textwin_title(const textwin_t *window);
void textwin_set_title(textwin_t *window, const char *title);

// ---- Places ------------------------------------------------------------------------------
const host_text_metrics_t &textwin_metrics(void);   // read from the host once per frame opened
void textwin_get_placement(const textwin_t *window, textwin_placement_t *placement);
void textwin_set_placement(textwin_t *window, const textwin_placement_t *placement);
void textwin_show_state(textwin_t *window, int show); // keeps the normal rectangle
int textwin_get_show(const textwin_t *window);
// The client area's size now (0 x 0 while minimised).
void textwin_client_size(const textwin_t *window, int *width, int *height);
// Shown normally with its client area exactly this size, its top-left corner kept.
void textwin_set_client_size(textwin_t *window, int width, int height);
// The outer size of a window whose client area has this size (and back).
void textwin_outer_of_client(int style, int width, int height, int *outer_width, int *outer_height);
// The smallest outer size the user can give it by sizing it: the host's smallest window plus
// the extra. The user interface itself may place it smaller.
void textwin_set_min_extra(textwin_t *window, int width, int height);
void textwin_min_size(const textwin_t *window, int *width, int *height);

// ---- Cells ---------------------------------------------------------------------------------
// The grid to fill (columns x rows, blank black on white when it changes size), then publish.
host_text_cell_t *textwin_cells(textwin_t *window, int columns, int rows);
host_text_view_t *textwin_view(textwin_t *window);   // the cursor and scroll bar fields
void textwin_publish(textwin_t *window);

// ---- The frame's windows -----------------------------------------------------------------
// The frame's text windows from the top of the stack down (the active one first).
std::vector<textwin_t *> textwin_list(host_window_t *frame);
textwin_t *textwin_active(host_window_t *frame);     // NULL when none is active
void textwin_activate(textwin_t *window);            // to the top, active, owner told
// Cascading and tiling take every window that is not minimised, the floating ones too; the
// windows the user cannot size keep their size (tiled, in a strip along the top).
void textwin_cascade(host_window_t *frame);
void textwin_tile(host_window_t *frame, bool horizontally);
// Moves the window, at its size, to a place of the client area where it covers no other
// window that is not minimised: false (nothing moved) when there is none.
bool textwin_place_free(textwin_t *window);
void textwin_arrange_icons(host_window_t *frame);
// The frame's client area changed size: maximised and minimised children follow.
void textwin_frame_resized(host_window_t *frame);

// The user interface's event handler passes every event here first: 1 when it belonged to a
// text window (and was handled), else 0.
int textwin_handle_event(const host_event_t *event);
