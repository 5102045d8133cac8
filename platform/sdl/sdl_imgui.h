// The SDL host's drawing of the user interface's data with Dear ImGui: the menu bar above
// the client area, the status bar at its bottom, and the open dialogs and property sheets.
// One ImGui context per window. What the user does is collected while a frame is built and
// handed on after it (commands, volume, dialog actions), so that a command may open a modal
// dialog, which runs frames of its own.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

struct ImFont;
struct host_menu_t;
struct host_statusbar_t;
struct host_text_metrics_t;
struct host_window_t;
struct sdl_imgui_t;

// owner: the host window whose menu commands and menu openings the events name.
sdl_imgui_t *sdl_imgui_create(SDL_Window *window, SDL_Renderer *renderer, host_window_t *owner);
void sdl_imgui_destroy(sdl_imgui_t *ui);
int sdl_imgui_menu_height(const sdl_imgui_t *ui);    // the bar's height in pixels
// Feeds an event of the window to ImGui; 1 when ImGui takes it (the emulation must not
// see it: a click on the menu or a dialog, typing into a dialog).
int sdl_imgui_event(sdl_imgui_t *ui, const SDL_Event *event);
// 1 while ImGui needs frames of its own (a menu or a dialog open, the pointer over them).
int sdl_imgui_busy(const sdl_imgui_t *ui);
// Draws a frame of the menu (NULL: none), the status bar (NULL: none) placed at client_top
// + client_height - its height, what extra draws (when given), and, when dialogs is set, the
// open dialogs, over what the renderer holds. The actions of the frame are queued for
// sdl_imgui_actions.
void sdl_imgui_frame(sdl_imgui_t *ui, const host_menu_t *menu, const host_statusbar_t *bar, int client_top,
                     int client_width, int client_height, int dialogs,
                     const std::function<void(void)> &extra = std::function<void(void)>());
// The fixed-pitch font of the text windows, and the sizes text windows are built of.
ImFont *sdl_imgui_mono_font(const sdl_imgui_t *ui);
void sdl_imgui_text_metrics(host_text_metrics_t *metrics);
int sdl_imgui_toolbar_height(const sdl_imgui_t *ui);
// A menu label for ImGui: no '&'; the key hint (after a tab) goes to hint when given.
std::string sdl_imgui_label(const char *text, std::string *hint);
// The room (window pixels) the dialogs of the last frame need to be shown whole; 0 and 0
// when none was drawn.
void sdl_imgui_dialog_room(const sdl_imgui_t *ui, int *width, int *height);
// Runs the actions the last frames queued (each may pump again).
void sdl_imgui_run_actions(void);
// Queues an action for sdl_imgui_run_actions.
void sdl_imgui_queue(std::function<void(void)> action);
