// The user interface: report boxes and questions, the speed and status displays, the
// emulation windows with their titles, the pause loop and the frame advance, the per-frame
// event dispatch, and the user interface's lifecycle and settings. What code below the user
// interface may call of it is the UI contract (system/ui_contract.h, included here), which
// this user interface serves once ui_install_contract has run.
#pragma once

#include <cstdint>

#include "system/ui_contract.h"

struct host_event_t;
struct host_window_t;

// ---- Lifecycle and settings (ui_resources.cpp) ------------------------------------------
int ui_resources_init(void);
void ui_resources_shutdown(void);
int ui_cmdline_options_init(void);
int ui_vblank_sync_setting(void);                      // VBLANKSync (ui_get_vblank_sync)
int ui_get_always_on_top(void);                        // the AlwaysOnTop setting
int ui_window_position_x(int slot);                    // Window0Xpos / Window1Xpos
int ui_window_position_y(int slot);
void ui_set_window_position(int slot, int x, int y);
const char *ui_initial_dir(int slot);                  // InitialDefaultDir ... InitialSnapshotDir
int ui_single_cpu_apply(int value);                    // the SingleCPU affinity rule

// ---- Lifecycle (ui_window.cpp) ----------------------------------------------------------
int ui_init(void);
int ui_init_finish(void);
int ui_init_complete_hook(void);
void ui_exit_cleanup(void);
void ui_statusbar_free_brushes(void);

// ---- Boxes and the contract (ui.cpp) -------------------------------------------------------
// Fills the UI contract's record with this user interface (the main program's first step).
void ui_install_contract(void);
int ui_messagebox(const char *text, const char *caption, int kind); // the host's answer
void ui_error_box(const char *text);                   // ui_error: logged, shown, speed eval restarts
void ui_error_string_box(const char *text);            // ui_error_string: logged and shown
void ui_message_box(const char *text);                 // ui_message
int ui_jam_box(const char *message);                   // ui_jam_dialog: a ui_jam_action_t
int ui_ask_extend_image_box(void);                     // ui_ask_extend_image: 1 for Yes, else 0

// ---- Displays (ui_window.cpp) -----------------------------------------------------------
void ui_window_display_speed(float percent, float framerate, int warp_flag); // ui_display_speed
void ui_window_display_statustext(const char *text, int fade);              // ui_display_statustext
const char *ui_status_text(void);                      // the text the status bar shows
void ui_display_paused_title(int flag);

// ---- Emulation windows (ui_window.cpp) --------------------------------------------------
// A window with a title and a client size; NULL (logged, nothing counted) when the host
// cannot make it.
host_window_t *ui_window_create(const char *title, int width, int height, int no_status_bar);
void ui_window_destroy(host_window_t *window);
void ui_resize_window(host_window_t *window, int width, int height);
// The client size the window was made or last resized with (the canvas's size): 0, or -1
// for a window that is not an emulation window.
int ui_window_slot_size(host_window_t *window, int *width, int *height);
int ui_statusbar_height(void);                         // 0: the window has no status bar yet
int ui_window_count(void);
host_window_t *ui_window_at(int slot);
const char *ui_window_base_title(int slot);            // the title without speed or pause
host_window_t *ui_get_main_window(void);               // the first window, or NULL
host_window_t *ui_window_active(void);                 // ui_active_window
int ui_window_mouse_active(void);                      // ui_mouse_active
void ui_set_always_on_top(int flag);

// ---- Pause, frame advance, exit (ui_window.cpp) ------------------------------------------
int ui_is_paused(void);
void ui_toggle_pause(void);
void ui_pause_loop(uint16_t address, void *data);      // main-CPU trap body
void ui_frame_advance(void);                           // the frame-advance command
// What closing a window does: asks when ConfirmOnExit is set, saves the settings when
// SaveResourcesOnExit is set, then ends the program with status 0. 1 when it goes on to
// the exit, 0 when the user said No.
int ui_close_window(host_window_t *window);
// Ends the program with the status at the next pump (the quit message).
void ui_quit(int status);
// Ends the program on a request from outside (a termination signal, the display gone):
// no question and no box; the settings are saved when SaveResourcesOnExit is set
// (ui_end_on_request).
void ui_window_end_on_request(int status);
// Runs pending host events once; ends the program when a quit is pending. The number of
// events handled (0: nothing was pending).
int ui_pump_message(void);
// Once per frame (ui_dispatch_events): the frame advance, then every pending host event.
void ui_window_dispatch_events(void);
// The user interface's handler of host events (installed by ui_init).
void ui_handle_event(const host_event_t *event);
// A menu command by id, or 65536 + id from an accelerator (ui/uimenu.h).
void ui_command(int id, host_window_t *window);
