// Dispatch of the host calls to the current backend and audio output, headless unless others
// were set.
#include "system/host.h"

#include <cstdlib>
#include <time.h>

#include "system/headless/headless.h"

// Forwards each host call to a function pointer in one of two tables, one for windows, input and
// dialogs and one for sound, and picks a harmless result when the pointer is null. The tables are
// static pointers filled with the headless ones on first use, so callers need no set-up call.
// Events go the other way, through host_deliver_event to the UI hooks. Sleeping and exiting use no
// table; an exit goes to the exit hook if one is set, otherwise to the C library.
static const host_backend_hooks_t *current_backend;
// Has no fallback: while it is null, delivered events are dropped.
static const host_ui_hooks_t *ui_hooks;
// Null means that host_exit really ends the process.
static host_exit_hook_t exit_hook;
// Kept apart from the backend, so either can be replaced without touching the other.
static const host_audio_hooks_t *current_audio;

// Every dispatcher gets its table here rather than from current_backend, which may still be null.
// The fallback is stored, so it stays in force until other hooks are set.
static const host_backend_hooks_t *backend(void)
{
    if (current_backend == nullptr) {
        current_backend = headless_backend();
    }
    return current_backend;
}

// Only the pointer is kept, so the table must outlive its use. Null brings back the headless
// backend at the next call. Windows made through the old table are not carried over.
void host_set_backend_hooks(const host_backend_hooks_t *b)
{
    current_backend = b;
}

const host_backend_hooks_t *host_backend(void)
{
    return backend();
}

void host_set_ui_hooks(const host_ui_hooks_t *hooks)
{
    ui_hooks = hooks;
}

// Calls the handler directly, so it has finished with the event when this returns. A null event
// never reaches it.
void host_deliver_event(const host_event_t *event)
{
    if (ui_hooks != nullptr && ui_hooks->handle_event != nullptr && event != nullptr) {
        ui_hooks->handle_event(event);
    }
}

// A backend without boxes still yields an answer, the headless default for that kind, so callers
// need no failure case. Null title or text becomes an empty string before the backend sees it.
int host_box(host_box_kind_t kind, const char *title, const char *text)
{
    const host_backend_hooks_t *b = backend();
    if (b->box == nullptr) {
        return headless_box_default_answer(kind);
    }
    return b->box(kind, title != nullptr ? title : "", text != nullptr ? text : "");
}

int host_pump(void)
{
    const host_backend_hooks_t *b = backend();
    return b->pump != nullptr ? b->pump() : 0;
}

// Without a hook the result is -1 rather than 0, so a caller can tell that no wait took place and
// must not rely on this call for its timing.
int host_vblank_wait(video_canvas_t *canvas)
{
    const host_backend_hooks_t *b = backend();
    return b->vblank_wait != nullptr ? b->vblank_wait(canvas) : -1;
}

// Null is a possible result, when the backend cannot make windows or its own creation fails, so
// check it before using the window.
host_window_t *host_window_create(const host_window_spec_t *spec)
{
    const host_backend_hooks_t *b = backend();
    return b->window_create != nullptr ? b->window_create(spec) : nullptr;
}

void host_window_destroy(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_destroy != nullptr) {
        b->window_destroy(window);
    }
}

void host_window_set_title(host_window_t *window, const char *title)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_title != nullptr) {
        b->window_set_title(window, title);
    }
}

void host_window_resize(host_window_t *window, int width, int height)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_resize != nullptr) {
        b->window_resize(window, width, height);
    }
}

void host_window_show(host_window_t *window, int show)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_show != nullptr) {
        b->window_show(window, show);
    }
}

float host_window_refresh_rate(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    return b->window_refresh_rate != nullptr ? b->window_refresh_rate(window) : 0.0f;
}

// When the hook is missing, -1 is returned and width and height are left unwritten; read them only
// after checking the result.
int host_window_client_size(host_window_t *window, int *width, int *height)
{
    const host_backend_hooks_t *b = backend();
    return b->window_client_size != nullptr ? b->window_client_size(window, width, height) : -1;
}

int host_window_minimized(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    return b->window_minimized != nullptr ? b->window_minimized(window) : 0;
}

void host_window_set_topmost(host_window_t *window, int topmost)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_topmost != nullptr) {
        b->window_set_topmost(window, topmost);
    }
}

// On -1 from a missing hook the surface is not filled in, so nothing may be drawn through it.
int host_surface_lock(host_window_t *window, host_surface_t *surface)
{
    const host_backend_hooks_t *b = backend();
    return b->surface_lock != nullptr ? b->surface_lock(window, surface) : -1;
}

void host_surface_unlock(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    if (b->surface_unlock != nullptr) {
        b->surface_unlock(window);
    }
}

void host_surface_present(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    if (b->surface_present != nullptr) {
        b->surface_present(window);
    }
}

// The counterpart of backend() for sound: the headless sink is chosen and stored the first time no
// output has been set.
static const host_audio_hooks_t *audio(void)
{
    if (current_audio == nullptr) {
        current_audio = headless_audio();
    }
    return current_audio;
}

// Swaps the pointer and closes nothing. An output still open has to be closed before the swap,
// since host_audio_close afterwards reaches only the new hooks.
void host_set_audio_hooks(const host_audio_hooks_t *a)
{
    current_audio = a;
}

const host_audio_hooks_t *host_audio(void)
{
    return audio();
}

// The spec works both ways: it carries the request in, and the output may write back the format
// granted or an error text. A null spec fails here without reaching the output.
int host_audio_open(host_audio_spec_t *spec)
{
    const host_audio_hooks_t *a = audio();
    if (a->open == nullptr || spec == nullptr) {
        if (spec != nullptr) {
            spec->error = "no audio output";
        }
        return -1;
    }
    return a->open(spec);
}

// The count is in frames, not samples. The result may be smaller than the count, as with the
// headless sink when its buffer is nearly full, so the caller must advance by the result; -1 means
// failure.
int host_audio_write(const int16_t *frames, int count)
{
    const host_audio_hooks_t *a = audio();
    return a->write != nullptr ? a->write(frames, count) : -1;
}

// With no hook the room is 0, the same as a full buffer, so a caller that waits for room needs a
// way out of its loop.
int host_audio_space(void)
{
    const host_audio_hooks_t *a = audio();
    return a->space != nullptr ? a->space() : 0;
}

void host_audio_pause(int pause)
{
    const host_audio_hooks_t *a = audio();
    if (a->pause != nullptr) {
        a->pause(pause);
    }
}

void host_audio_close(void)
{
    const host_audio_hooks_t *a = audio();
    if (a->close != nullptr) {
        a->close();
    }
}

int host_joy_count(void)
{
    const host_backend_hooks_t *b = backend();
    return b->joy_count != nullptr ? b->joy_count() : 0;
}

// Lets the three joystick name calls promise a string that is never null, whether the hook is
// missing or returned null itself.
static const char *text_or_empty(const char *text)
{
    return text != nullptr ? text : "";
}

const char *host_joy_name(int index)
{
    const host_backend_hooks_t *b = backend();
    return text_or_empty(b->joy_name != nullptr ? b->joy_name(index) : nullptr);
}

const char *host_joy_axis_name(int index, int axis)
{
    const host_backend_hooks_t *b = backend();
    return text_or_empty(b->joy_axis_name != nullptr ? b->joy_axis_name(index, axis) : nullptr);
}

const char *host_joy_button_name(int index, int button)
{
    const host_backend_hooks_t *b = backend();
    return text_or_empty(b->joy_button_name != nullptr ? b->joy_button_name(index, button) : nullptr);
}

int host_joy_open(int index)
{
    const host_backend_hooks_t *b = backend();
    return b->joy_open != nullptr ? b->joy_open(index) : -1;
}

void host_joy_close(int index)
{
    const host_backend_hooks_t *b = backend();
    if (b->joy_close != nullptr) {
        b->joy_close(index);
    }
}

// A missing hook gives -1 and leaves the state as it was, so its contents count only after a
// successful read.
int host_joy_read(int index, host_joy_state_t *state)
{
    const host_backend_hooks_t *b = backend();
    return b->joy_read != nullptr ? b->joy_read(index, state) : -1;
}

void host_mouse_grab(host_window_t *window, int grab)
{
    const host_backend_hooks_t *b = backend();
    if (b->mouse_grab != nullptr) {
        b->mouse_grab(window, grab);
    }
}

void host_window_set_menu(host_window_t *window, const host_menu_t *menu)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_menu != nullptr) {
        b->window_set_menu(window, menu);
    }
}

void host_window_set_statusbar(host_window_t *window, const host_statusbar_t *bar)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_statusbar != nullptr) {
        b->window_set_statusbar(window, bar);
    }
}

void host_window_statusbar_changed(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_statusbar_changed != nullptr) {
        b->window_statusbar_changed(window);
    }
}

// With 0 displays reported for a missing hook, a loop over displays simply does not run;
// host_display_mode_count does the same for modes.
int host_display_count(void)
{
    const host_backend_hooks_t *b = backend();
    return b->display_count != nullptr ? b->display_count() : 0;
}

const char *host_display_name(int display)
{
    const host_backend_hooks_t *b = backend();
    const char *name = b->display_name != nullptr ? b->display_name(display) : nullptr;
    return name != nullptr ? name : "";
}

int host_display_mode_count(int display)
{
    const host_backend_hooks_t *b = backend();
    return b->display_mode_count != nullptr ? b->display_mode_count(display) : 0;
}

int host_display_mode(int display, int index, host_display_mode_t *mode)
{
    const host_backend_hooks_t *b = backend();
    // Both the hook and the caller's mode are checked here, so a null mode gives -1 without a
    // backend call.
    return b->display_mode != nullptr && mode != nullptr ? b->display_mode(display, index, mode) : -1;
}

// The mode goes to the backend unchecked, unlike in host_display_mode. Without a hook the request
// is turned down with -1.
int host_window_fullscreen(host_window_t *window, int display, const host_display_mode_t *mode)
{
    const host_backend_hooks_t *b = backend();
    return b->window_fullscreen != nullptr ? b->window_fullscreen(window, display, mode) : -1;
}

void host_cursor_show(int show)
{
    const host_backend_hooks_t *b = backend();
    if (b->cursor_show != nullptr) {
        b->cursor_show(show);
    }
}

// Tells the backend about a dialog so that it can act on it; the headless one uses this to run
// queued scripts at the pump. Backends with no interest leave the hook null.
void host_dialog_opened(dialog_t *dialog)
{
    const host_backend_hooks_t *b = backend();
    if (b->dialog_opened != nullptr) {
        b->dialog_opened(dialog);
    }
}

void host_dialog_closed(dialog_t *dialog)
{
    const host_backend_hooks_t *b = backend();
    if (b->dialog_closed != nullptr) {
        b->dialog_closed(dialog);
    }
}

host_window_t *host_frame_create(const host_window_spec_t *spec)
{
    const host_backend_hooks_t *b = backend();
    return b->frame_create != nullptr ? b->frame_create(spec) : nullptr;
}

void host_window_set_toolbar(host_window_t *frame, const host_toolbar_t *bar)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_toolbar != nullptr) {
        b->window_set_toolbar(frame, bar);
    }
}

void host_window_set_min_size(host_window_t *window, int width, int height)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_min_size != nullptr) {
        b->window_set_min_size(window, width, height);
    }
}

// The placement is written only by the backend, so after -1 from a missing hook it still holds
// whatever the caller put there.
int host_window_get_placement(host_window_t *frame, host_placement_t *placement)
{
    const host_backend_hooks_t *b = backend();
    return b->window_get_placement != nullptr ? b->window_get_placement(frame, placement) : -1;
}

void host_window_set_placement(host_window_t *frame, const host_placement_t *placement)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_set_placement != nullptr) {
        b->window_set_placement(frame, placement);
    }
}

void host_window_activate(host_window_t *window)
{
    const host_backend_hooks_t *b = backend();
    if (b->window_activate != nullptr) {
        b->window_activate(window);
    }
}

host_window_t *host_text_window_create(host_window_t *frame, const char *title, int style)
{
    const host_backend_hooks_t *b = backend();
    // A null title is replaced by an empty string, so the backend always receives a valid one.
    return b->text_window_create != nullptr ? b->text_window_create(frame, title != nullptr ? title : "", style)
                                            : nullptr;
}

void host_text_window_place(host_window_t *window, int x, int y, int width, int height, int fixed)
{
    const host_backend_hooks_t *b = backend();
    if (b->text_window_place != nullptr) {
        b->text_window_place(window, x, y, width, height, fixed);
    }
}

void host_text_window_set_view(host_window_t *window, const host_text_view_t *view)
{
    const host_backend_hooks_t *b = backend();
    if (b->text_window_set_view != nullptr) {
        b->text_window_set_view(window, view);
    }
}

void host_text_window_popup(host_window_t *window, const host_menu_t *menu, int x, int y)
{
    const host_backend_hooks_t *b = backend();
    if (b->text_window_popup != nullptr) {
        b->text_window_popup(window, menu, x, y);
    }
}

// The result always has a usable cell size, so callers may divide by it. The defaults go in before
// the backend is asked, and so remain for any field it leaves alone. The metrics pointer itself
// must not be null.
void host_text_metrics(host_text_metrics_t *metrics)
{
    const host_backend_hooks_t *b = backend();
    *metrics = host_text_metrics_t{8, 16, 0, 0, 0};
    if (b->text_metrics != nullptr) {
        b->text_metrics(metrics);
    }
    // Both sizes are replaced if either is unusable, to keep them a matching pair: 10 x 0 becomes
    // 8 x 16, not 10 x 16.
    if (metrics->cell_width <= 0 || metrics->cell_height <= 0) {
        metrics->cell_width = 8;
        metrics->cell_height = 16;
    }
}

int host_clipboard_set(const char *text)
{
    const host_backend_hooks_t *b = backend();
    // Null text is passed on as an empty string.
    return b->clipboard_set != nullptr ? b->clipboard_set(text != nullptr ? text : "") : -1;
}

void host_sleep_ms(int ms)
{
    if (ms <= 0) {
        return;
    }
    // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// With a hook set this returns to its caller once the hook does, so code after a call must cope
// with going on. Without one it does not return.
void host_exit(int status)
{
    if (exit_hook != nullptr) {
        exit_hook(status);
        return;
    }
    // An exit asked for while the exit handlers run (a shutdown step ending the program
    // again) ends it at once.
    static bool exiting;
    if (exiting) {
        std::_Exit(status);
    }
    // Set before std::exit, because the exit handlers run inside that call and may come back here;
    // std::_Exit then ends the process without running them again.
    exiting = true;
    std::exit(status);
}

// Hands back the previous hook, which may be null, so that a caller can put it back afterwards.
host_exit_hook_t host_set_exit_hook(host_exit_hook_t hook)
{
    host_exit_hook_t old = exit_hook;
    exit_hook = hook;
    return old;
}
