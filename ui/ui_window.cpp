// The emulation windows and the logic around them that every host shares: the window
// table with base titles and client sizes, the speed and pause texts in the titles, the
// status-text fade, the pause loop and the single-frame advance, the exit with its question
// and the saving of the settings, and the handling of the host's events.
#include "ui/ui.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/translate.h"
#include "framework/vsync.h"
#include "machine/interrupt_maincpu.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "system/host.h"
#include "input/dimouse.h"
#include "input/winkbd.h"
#include "system/platform_log.h"
#include "system/sys.h"
#include "system/dialog.h"
#include "ui/ddraw_canvas.h"
#include "ui/fullscreen.h"
#include "ui/lang.h"
#include "ui/monwin.h"
#include "ui/statusbar.h"
#include "ui/uilib.h"
#include "ui/uimenu.h"

namespace {

// Keeps the table of emulation windows and turns host events into actions of the emulator. ui_init
// resets the shared state and installs ui_handle_event, which passes events on to the keyboard,
// mouse, menu, status bar or canvas. ui_window_dispatch_events pumps events once per frame; while
// paused, ui_pause_loop holds the main CPU in a trap and pumps them itself. An exit is only marked
// by ui_quit, and ui_pump_message carries it out, so handlers can return normally first.
const int TEXT_CANNOT_SAVE_SETTINGS = 45;
const int TEXT_CANNOT_ATTACH = 69;
const int TEXT_PAUSED = 141;
const int TEXT_FRAME = 149;
const int TEXT_RESUMED = 157;
const int TEXT_REALLY_EXIT = 165;
const int TEXT_CANNOT_AUTOSTART = 173;
const int TEXT_SPEED_TITLE = 1173;

const int KEY_F10 = 68;

// A window's index in the table is its slot number, which also selects its stored position.
struct window_slot_t {
    host_window_t *window;
    // The base title; every title shown is built anew from it, so speed and pause texts never pile
    // up.
    std::string title;
    // The size of the picture alone; ui_resize_window adds the status bar's height for the host.
    int width, height;
};

std::vector<window_slot_t> window_table;
// Stays set when the window loses the focus, when only mouse_active is cleared; it becomes null
// when the window is destroyed.
host_window_t *active_window;
int mouse_active;

int is_paused;
// Set by the frame-advance command and cleared by the next ui_window_dispatch_events, which pauses
// again.
int frame_advance;
int quit_pending;
int quit_status;

// Counts speed displays, not time; 0 means that the status text stays.
int status_fade_count;

std::string text_of(int id, const char *fallback)
{
    const char *t = translate_text(id);
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback);
}

int slot_of(host_window_t *window)
{
    for (size_t i = 0; i < window_table.size(); i++) {
        if (window_table[i].window == window) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int nearest(float v)
{
    return static_cast<int>(v + 0.5f);
}

// A plain drop autostarts the file; with Shift it is only attached, to unit 8. Names are cut to
// 256 bytes. The error text is passed through "%s" so that a percent sign in a translation is not
// read as a format.
void drop_file(const host_event_t *event)
{
    if (event->text == nullptr || *event->text == '\0') {
        return;
    }
    std::string name(event->text);
    if (name.size() > 256) {
        name.resize(256);
    }
    if (event->value) {
        // Shift held: attach to the first drive.
        if (file_system_attach_disk(8, name.c_str()) < 0) {
            ui_error("%s", text_of(TEXT_CANNOT_ATTACH, "Cannot attach specified file").c_str());
        }
    } else if (autostart_autodetect(name.c_str(), nullptr, 0, 0) < 0) {
        ui_error("%s", text_of(TEXT_CANNOT_AUTOSTART, "Cannot autostart specified file.").c_str());
    }
}

void key_event(const host_event_t *event)
{
    if (dialog_t *capture = dialog_key_capture()) {
        // A key capture takes every key; the emulated keyboard hears none of them.
        if (event->kind == HOST_EVENT_KEY_DOWN) {
            dialog_key(capture, event->code);
        }
        return;
    }
    // Tested before Alt, so that a key let go while Alt is held still gets its release and does
    // not stay down in the emulated keyboard.
    if (event->kind == HOST_EVENT_KEY_UP) {
        winkbd_key_up(event->code);
        return;
    }
    // Alt+F10 is the exception and goes on to the emulated keyboard. Any other Alt combination
    // ends here, even when no accelerator matches.
    if (event->alt && event->code != KEY_F10) {
        // Alt combinations belong to the accelerators and the menu, not to the emulated
        // keyboard.
        const int command = uimenu_accelerator(event->code, event->alt, event->ctrl, event->shift);
        if (command != 0) {
            ui_command(command, event->window);
        }
        return;
    }
    winkbd_key_down(event->code);
}

} // namespace

// ---- Lifecycle ------------------------------------------------------------------------

int ui_init(void)
{
    window_table.clear();
    active_window = nullptr;
    mouse_active = 0;
    is_paused = 0;
    frame_advance = 0;
    quit_pending = 0;
    // Takes back the state set by ui_quit, in which dialogs end as cancelled.
    dialog_set_ending(0);
    static const host_ui_hooks_t host_hooks = {
        .handle_event = ui_handle_event,
    };
    host_set_ui_hooks(&host_hooks);
    static const dialog_ui_hooks_t dialog_hooks = {
        .text_source = lang_dialog_text,
        .text_translator = lang_text,
        .modal_pause = vsync_suspend_speed_eval,
    };
    dialog_set_ui_hooks(&dialog_hooks);
    uimenu_init();
    // Canvases made from now on become windows of the host.
    return ddraw_video_init();
}

int ui_init_finish(void)
{
    // Keeps repeated calls from registering the cleanup twice; it is set only when atexit accepts,
    // so a failure is tried again.
    static bool registered;
    if (!registered && std::atexit(ui_exit_cleanup) == 0) {
        registered = true;
    }
    fullscreen_enumerate_devices();
    return 0;
}

int ui_init_complete_hook(void)
{
    return 0;
}

void ui_exit_cleanup(void)
{
    for (window_slot_t &slot : window_table) {
        slot.title.clear();
    }
    fullscreen_free_lists();
    uilib_shutdown();
}

void ui_statusbar_free_brushes(void)
{
}

// ---- Windows --------------------------------------------------------------------------

host_window_t *ui_window_create(const char *title, int width, int height, int no_status_bar)
{
    // The size before the window is added is its future slot: the first window uses the Window0
    // position, the second Window1.
    int n = static_cast<int>(window_table.size());
    host_window_spec_t spec;
    spec.title = title != nullptr ? title : "";
    int x = ui_window_position_x(n);
    int y = ui_window_position_y(n);
    spec.x = x == INT_MIN ? -1 : x;
    spec.y = y == INT_MIN ? -1 : y;
    spec.width = width;
    spec.height = height;
    host_window_t *window = host_window_create(&spec);
    if (window == nullptr) {
        platform_log_error("Window creation failed");
        return nullptr;
    }
    // Must come before ui_resize_window below, which does nothing for a window that is not in the
    // table.
    window_table.push_back({window, spec.title, width, height});
    host_window_set_title(window, spec.title);
    if (!no_status_bar) {
        statusbar_create(window);
    }
    // Follows statusbar_create so that the bar is counted: a 384 by 272 picture with a bar 20 high
    // asks the host for 384 by 292.
    ui_resize_window(window, width, height);
    uimenu_attach(window);
    if (ui_get_always_on_top()) {
        host_window_set_topmost(window, 1);
    }
    host_window_show(window, 1);
    // Only a window made while none is active becomes active here; others wait for the host's
    // activation event.
    if (active_window == nullptr) {
        active_window = window;
        mouse_active = 1;
    }
    return window;
}

void ui_window_destroy(host_window_t *window)
{
    int slot = slot_of(window);
    if (slot < 0) {
        return;
    }
    // Removed first, so that events caused by the steps below no longer find a slot. Later windows
    // move down by one.
    window_table.erase(window_table.begin() + slot);
    statusbar_destroy_window(window);
    host_window_set_menu(window, nullptr);
    if (active_window == window) {
        active_window = nullptr;
        mouse_active = 0;
    }
    host_window_destroy(window);
}

void ui_resize_window(host_window_t *window, int width, int height)
{
    int slot = slot_of(window);
    if (slot < 0) {
        return;
    }
    window_table[static_cast<size_t>(slot)].width = width;
    window_table[static_cast<size_t>(slot)].height = height;
    // In fullscreen the new size is only recorded, and the host window is left as it is.
    if (!fullscreen_is_active()) {
        host_window_resize(window, width, height + (statusbar_of(window) != nullptr ? statusbar_height() : 0));
        statusbar_resize(window);
    }
}

// The two outputs are written only on success; with -1 they keep what the caller had in them.
int ui_window_slot_size(host_window_t *window, int *width, int *height)
{
    int slot = slot_of(window);
    if (slot < 0) {
        return -1;
    }
    *width = window_table[static_cast<size_t>(slot)].width;
    *height = window_table[static_cast<size_t>(slot)].height;
    return 0;
}

int ui_statusbar_height(void)
{
    return statusbar_height();
}

int ui_window_count(void)
{
    return static_cast<int>(window_table.size());
}

host_window_t *ui_window_at(int slot)
{
    return (slot >= 0 && slot < ui_window_count()) ? window_table[static_cast<size_t>(slot)].window : nullptr;
}

// The pointer leads into the table, so it holds only until a window is created or destroyed.
const char *ui_window_base_title(int slot)
{
    return (slot >= 0 && slot < ui_window_count()) ? window_table[static_cast<size_t>(slot)].title.c_str() : "";
}

host_window_t *ui_get_main_window(void)
{
    return ui_window_at(0);
}

host_window_t *ui_window_active(void)
{
    return active_window;
}

int ui_window_mouse_active(void)
{
    return mouse_active;
}

void ui_set_always_on_top(int flag)
{
    for (const window_slot_t &slot : window_table) {
        host_window_set_topmost(slot.window, flag);
    }
}

// ---- Displays -------------------------------------------------------------------------

void ui_window_display_speed(float percent, float framerate, int warp_flag)
{
    // The translated text is itself the format, so a translation must keep %s, %d, %d and %s in
    // this order. With 99.6 percent, 50.1 frames and warp, the fallback gives "title at 100%
    // speed, 50 fps (warp)".
    std::string format = text_of(TEXT_SPEED_TITLE, "%s at %d%% speed, %d fps%s");
    for (const window_slot_t &slot : window_table) {
        char title[512];
        std::snprintf(title, sizeof title, format.c_str(), slot.title.c_str(), nearest(percent),
                      nearest(framerate), warp_flag ? " (warp)" : "");
        host_window_set_title(slot.window, title);
    }
    if (status_fade_count > 0) {
        // The fade has no timer of its own: a fading text is cleared by the fifth speed display
        // after it was set.
        status_fade_count--;
        if (status_fade_count == 0) {
            statusbar_set_text("");
        }
    }
}

void ui_window_display_statustext(const char *text, int fade)
{
    statusbar_set_text(text);
    // Each new text replaces the count of the one before, so an old fade cannot clear a text that
    // is meant to stay.
    status_fade_count = fade > 0 ? 5 : 0;
}

const char *ui_status_text(void)
{
    return statusbar_text();
}

void ui_display_paused_title(int flag)
{
    for (const window_slot_t &slot : window_table) {
        char title[512];
        if (flag) {
            std::snprintf(title, sizeof title, "%s (%s: %s%i)", slot.title.c_str(),
                          text_of(TEXT_PAUSED, "paused").c_str(), text_of(TEXT_FRAME, "frame #").c_str(),
                          vsync_frame_counter);
        } else {
            std::snprintf(title, sizeof title, "%s (%s)", slot.title.c_str(),
                          text_of(TEXT_RESUMED, "resumed").c_str());
        }
        host_window_set_title(slot.window, title);
    }
}

// ---- Pause, frame advance, exit -------------------------------------------------------

int ui_is_paused(void)
{
    return is_paused;
}

// Pausing only requests a trap; the emulation stops when the main CPU runs ui_pause_loop. Resuming
// clears the flag which that loop watches. With a network connection neither happens.
void ui_toggle_pause(void)
{
    if (network_connected()) {
        return;
    }
    is_paused = !is_paused;
    if (is_paused) {
        interrupt_maincpu_trigger_trap(ui_pause_loop, nullptr);
    } else {
        // During a frame advance the flag is 1, so the title keeps the paused wording with the
        // frame number instead of showing "resumed" for one frame.
        ui_display_paused_title(frame_advance);
    }
}

void ui_pause_loop(uint16_t, void *)
{
    ui_display_paused_title(1);
    vsync_suspend_speed_eval();
    // Both flags change through events handled inside ui_pump_message, so the loop must keep
    // pumping to end. The sleep keeps the wait from using up a processor.
    while (is_paused && !quit_pending) {
        host_sleep_ms(10);
        ui_pump_message();
    }
}

// Lifts the pause, and the next ui_window_dispatch_events puts it back. When the emulation is
// running, only the flag is set and that dispatch pauses it.
void ui_frame_advance(void)
{
    frame_advance = 1;
    if (is_paused) {
        ui_toggle_pause();
    }
}

int ui_close_window(host_window_t *window)
{
    int confirm = 0;
    int save = 0;
    resources_get_int("ConfirmOnExit", &confirm);
    resources_get_int("SaveResourcesOnExit", &save);
    if (window == nullptr) {
        window = ui_get_main_window();
    }
    // Done before the question so that the box is not hidden by a fullscreen picture; the No
    // branch has to undo it.
    fullscreen_suspend_for_dialog(window);
    vsync_suspend_speed_eval();
    if (confirm) {
        std::string text = text_of(TEXT_REALLY_EXIT,
                                   "Do you really want to exit?\n\nAll the data present in the emulated RAM will be lost.");
        if (host_box(HOST_BOX_YESNO, "KELP", text.c_str()) != HOST_ANSWER_YES) {
            fullscreen_resume_after_dialog(window);
            return 0;
        }
    }
    // From here on there is no way back, so fullscreen is left without a matching resume, before a
    // failed save can open its error box.
    fullscreen_suspend(window);
    if (save && resources_save(nullptr) < 0) {
        ui_error("%s", text_of(TEXT_CANNOT_SAVE_SETTINGS, "Cannot save settings.").c_str());
    }
    ui_quit(0);
    return 1;
}

// Does not end the program itself, so it can be called from within an event handler. A later call
// replaces the status.
void ui_quit(int status)
{
    quit_pending = 1;
    quit_status = status;
    // The dialogs open now (and any opened on the way out) end as cancelled, so that the
    // loops waiting for them return to the pump that ends the program.
    dialog_set_ending(1);
}

void ui_window_end_on_request(int status)
{
    int save = 0;
    resources_get_int("SaveResourcesOnExit", &save);
    if (save && resources_save(nullptr) < 0) {
        // Goes to the log, as a box could wait for an answer that nobody is there to give.
        platform_log_error(text_of(TEXT_CANNOT_SAVE_SETTINGS, "Cannot save settings.").c_str());
    }
    ui_quit(status);
}

int ui_pump_message(void)
{
    // A termination request is acted on here too, so that a paused emulation ends.
    sys_signals_poll();
    int handled = 0;
    // Once an exit is pending no more events are handed out. The second test below also catches an
    // exit that one of these events has just asked for.
    if (!quit_pending) {
        handled = host_pump();
    }
    if (quit_pending) {
        host_exit(quit_status);
    }
    return handled;
}

void ui_window_dispatch_events(void)
{
    if (frame_advance) {
        // The toggle requests the pause trap again. With a network connection it does nothing, but
        // the flag is still cleared, so the request does not linger.
        ui_toggle_pause();
        frame_advance = 0;
    }
    ui_pump_message();
}

// ---- Host events ----------------------------------------------------------------------

void ui_command(int id, host_window_t *window)
{
    // A command that comes without a window acts on the first one.
    uimenu_command(id, window != nullptr ? window : ui_get_main_window());
}

void ui_handle_event(const host_event_t *event)
{
    // The monitor's frame and its windows have events of their own.
    if (monwin_handle_event(event)) {
        return;
    }
    switch (event->kind) {
    case HOST_EVENT_KEY_DOWN:
    case HOST_EVENT_KEY_UP:
        key_event(event);
        break;
    case HOST_EVENT_MOUSE_MOVE:
        dimouse_add_motion(event->dx, event->dy);
        break;
    case HOST_EVENT_MOUSE_BUTTON:
        dimouse_set_button(event->code, event->value);
        break;
    case HOST_EVENT_DROP:
        drop_file(event);
        break;
    case HOST_EVENT_CLOSE:
        ui_close_window(event->window);
        break;
    case HOST_EVENT_COMMAND:
        ui_command(event->code, event->window);
        break;
    case HOST_EVENT_ACTIVATE:
        if (event->value) {
            active_window = event->window;
            mouse_active = 1;
        } else {
            // active_window is kept, so boxes and dialogs still have an owner while the program is
            // in the background.
            mouse_active = 0;
        }
        dimouse_update_acquire();
        break;
    case HOST_EVENT_MOVE: {
        int slot = slot_of(event->window);
        if (slot >= 0) {
            // In a move event dx and dy hold the new position, not a distance. Windows outside the
            // table are not recorded.
            ui_set_window_position(slot, event->dx, event->dy);
        }
        break;
    }
    case HOST_EVENT_MENU_OPEN:
        // The emulation mouse is released while a menu is open.
        uimenu_enter_menu_loop(event->window);
        // Cleared before the mouse code is told to update its state; the next activation event
        // sets it again.
        mouse_active = 0;
        dimouse_update_acquire();
        break;
    case HOST_EVENT_VOLUME:
        statusbar_notify_volume(event->value);
        break;
    case HOST_EVENT_RESIZE:
        // The status bar is fitted to the new size first, then the case runs on into the full
        // repaint.
        statusbar_resize(event->window);
        [[fallthrough]];
    case HOST_EVENT_PAINT: {
        // The client area is painted whole: black around the picture.
        int width = 0, height = 0;
        if (host_window_client_size(event->window, &width, &height) == 0) {
            ddraw_canvas_paint(event->window, 0, 0, width, height);
        }
        break;
    }
    case HOST_EVENT_DISPLAY_LOST:
        platform_log_error("The display is gone. Ending the program.");
        ui_window_end_on_request(1);
        break;
    case HOST_EVENT_JOY_AXIS:
    case HOST_EVENT_JOY_BUTTON:
    case HOST_EVENT_CHAR:
    case HOST_EVENT_SCROLL:
    case HOST_EVENT_MAXIMIZE:
        break;
    }
}
