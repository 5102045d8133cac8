// The SDL host's frames and text windows (system/host.h): a frame is an SDL window of its
// own with its menu bar and tool bar; its text windows are Dear ImGui windows inside it, their
// cells drawn in the fixed-pitch font, their caption, close box and scroll bar ImGui's. What
// the user does to them is turned into the text windows' host events.
#pragma once

#include <SDL.h>

#include "system/host.h"

struct sdl_imgui_t;

// The backend slots of text windows.
host_window_t *sdl_text_window_create(host_window_t *frame, const char *title, int style);
void sdl_text_window_place(host_window_t *window, int x, int y, int width, int height, int fixed);
void sdl_text_window_set_view(host_window_t *window, const host_text_view_t *view);
void sdl_text_window_popup(host_window_t *window, const host_menu_t *menu, int x, int y);
void sdl_text_metrics(host_text_metrics_t *metrics);
// Destroy, title and activate for a text window: false when the window is none.
bool sdl_text_window_destroy(host_window_t *window);
bool sdl_text_window_set_title(host_window_t *window, const char *title);
bool sdl_text_window_activate(host_window_t *window);
// The frame of a text window; NULL when the window is none.
host_window_t *sdl_text_window_frame(host_window_t *window);
// A frame goes: its text windows with it.
void sdl_text_windows_of_frame_destroy(host_window_t *frame);

// Inside the frame's ImGui frame: the tool bar at top (height given) and the text windows in
// the client area below it.
void sdl_textwin_draw(sdl_imgui_t *ui, host_window_t *frame, const host_toolbar_t *toolbar, int top,
                      int toolbar_height, int width, int height);
// A key or text event of the frame's SDL window, handed to its active text window.
void sdl_textwin_key(host_window_t *frame, const SDL_Event &event);
// True when a frame must be drawn again now: a cursor's blink, a window placed or changed.
bool sdl_textwin_due(host_window_t *frame);
// A mouse button is held over a text window (the frame is drawn every pump meanwhile).
bool sdl_textwin_busy(host_window_t *frame);
