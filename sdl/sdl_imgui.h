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
// The size in pixels of a text in the dialogs' font.
void sdl_imgui_text_size(const sdl_imgui_t *ui, const char *text, int *width, int *height);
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
// The room (window pixels, from the top-left corner) the dialogs and open menus of the last
// frame need to be shown whole; 0 and 0 when none was drawn.
void sdl_imgui_dialog_room(const sdl_imgui_t *ui, int *width, int *height);
// Where they end as the last frame drew them (window pixels): the part of the window that
// must lie on the display.
void sdl_imgui_shown_extent(const sdl_imgui_t *ui, int *right, int *bottom);
// Whether the window grows for them (a maximised one does not): a submenu is then placed
// beside its parent at once, where the window will have room for it.
void sdl_imgui_set_grows(sdl_imgui_t *ui, int grows);
// Where the last frame drew what a user can click, one line each, in window pixels from the
// top-left corner ("what x y width height ..."):
//   menutitle X Y W H index label           a title of the menu bar
//   menu X Y W H depth label                an open menu (its whole size where it is cut off)
//   menuitem X Y W H depth index enabled submenu label
//   dialog X Y W H id front page title      an open dialog (page: a sheet's page shown, else 0)
//   tab X Y W H sheet index shown title
//   control X Y W H dialog id kind enabled label
//   popup X Y W H dialog id                 a drop-down list that is open
//   entry X Y W H dialog id index text      an entry of an open drop-down list or of a list box
const std::string &sdl_imgui_report(const sdl_imgui_t *ui);
// Runs the actions the last frames queued (each may pump again).
void sdl_imgui_run_actions(void);
// Queues an action for sdl_imgui_run_actions.
void sdl_imgui_queue(std::function<void(void)> action);
