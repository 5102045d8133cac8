// The headless host backend: boxes on standard error with scripted answers, windows and
// surfaces in memory, a queue of scripted events, scripted joysticks, and a display of the
// set refresh rate on the tick clock for the vertical-blank wait.
#include "system/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "system/dialog.h"
#include "system/sys.h"

// Taken from the front, one answer per box; once it is empty, each box gets the default for its
// kind.
static std::deque<int> preset_answers;
static std::vector<headless_box_record_t> shown_boxes;
static int quiet;

// Owns the windows, in the order they were created, and is also the register that
// headless_window_of checks handles against: a window missing here does not exist for the hooks.
// Key events from headless_post_key go to the first entry.
static std::vector<headless_window_t *> windows;
static int fail_window_create;
// 0 means no rate is set, and then the vertical-blank wait fails at once.
static float refresh_rate;

// The poster's text may be gone by the time the event is pumped, so the queue keeps its own copy
// beside the event. The event's own text pointer stays null while it is queued.
struct queued_event_t {
    host_event_t event;
    std::string text;
};
static std::deque<queued_event_t> events;

struct headless_joy_t {
    std::string name;
    host_joy_state_t state;
    int fail;
    int open;
    int reads;
};
static std::vector<headless_joy_t> joys;

static std::vector<std::string> display_names = {"Headless display"};
// Indexed by display like display_names, but checked against its own length, so a display that has
// a name and no entry here simply has no modes.
static std::vector<std::vector<host_display_mode_t>> display_modes = {{{640, 480, 32, 60}}};
static int display_refused;
static int cursor_shown = 1;

static std::vector<headless_text_window_t *> text_windows;
static std::string clipboard_text;
static int clipboard_refused;

static std::deque<std::function<void(dialog_t *)>> dialog_scripts;
static std::vector<dialog_t *> dialogs_waiting; // opened, their script not run yet
// Ids rather than pointers, so the record stays valid after the dialogs are closed and freed.
static std::vector<int> dialogs_opened;

// A question without a scripted answer is declined: No where there is no Cancel, else Cancel. A
// headless run therefore confirms nothing that a test did not ask for.
int headless_box_default_answer(host_box_kind_t kind)
{
    switch (kind) {
    case HOST_BOX_YESNO:
        return HOST_ANSWER_NO;
    case HOST_BOX_YESNOCANCEL:
        return HOST_ANSWER_CANCEL;
    default:
        return HOST_ANSWER_OK;
    }
}

static int headless_box(host_box_kind_t kind, const char *title, const char *text)
{
    int answer = headless_box_default_answer(kind);
    if (!preset_answers.empty()) {
        // The scripted answer is returned as it is, without a check that this kind of box offers
        // it. A box the test did not expect therefore uses up the answer meant for the next one.
        answer = preset_answers.front();
        preset_answers.pop_front();
    }
    if (!quiet) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        std::fflush(stderr);
    }
    // Recorded with the answer given, also when quiet has suppressed the printing.
    shown_boxes.push_back({kind, title, text, answer});
    return answer;
}

// Serves the waiting dialogs first, then the events. The result counts dialogs taken up plus
// events delivered, so 0 means that nothing was waiting.
static int headless_pump(void)
{
    int handled = 0;
    // The dialogs opened since the last pump get their scripts (which may open more).
    while (!dialogs_waiting.empty()) {
        dialog_t *d = dialogs_waiting.front();
        // Taken off before the script runs, because a script that opens a dialog appends to this
        // same vector through headless_dialog_opened.
        dialogs_waiting.erase(dialogs_waiting.begin());
        handled++;
        if (!dialog_scripts.empty()) {
            // Moved out of the queue before the call: if the script runs another modal dialog, the
            // pump nested in it must find the next script at the front, not this one again.
            std::function<void(dialog_t *)> script = std::move(dialog_scripts.front());
            dialog_scripts.pop_front();
            script(d);
            // Still open (the script stopped early, or OK was refused): the next pump
            // gives it the next script or cancels it, so that no modal loop waits forever.
            if (dialog_ended(d) == 0) {
                // Leaving the loop matters as much as queueing again, since the loop would
                // otherwise take the same dialog up at once. With one script that leaves its
                // dialog open, the first pump runs the script and the second, finding no script,
                // presses Cancel.
                dialogs_waiting.push_back(d);
                break;
            }
        } else if (dialog_ended(d) == 0) {
            dialog_press(d, DIALOG_ID_CANCEL);
        }
    }
    // Only the events queued before this pump; handlers may queue more for the next one.
    size_t count = events.size();
    // With three events queued and a handler that posts a fourth, three are delivered now and the
    // fourth by the next pump, so a handler that always posts cannot hold the pump. The test for
    // empty is needed as well, because a handler may pump or reset the host and leave fewer events
    // than were counted.
    while (count-- > 0 && !events.empty()) {
        // Copied and removed before delivery, so a pump nested in the handler does not deliver the
        // same event twice.
        queued_event_t q = events.front();
        events.pop_front();
        // Points into the local copy, so the text is valid only until the handler returns; a
        // handler that needs it longer must copy it. An empty copy is delivered as null.
        q.event.text = q.text.empty() ? nullptr : q.text.c_str();
        host_deliver_event(&q.event);
        handled++;
    }
    return handled;
}

// A display refreshing at the set rate on the tick clock: its blanks fall on the whole
// multiples of the period, and the wait returns at the next one.
static int headless_vblank_wait(video_canvas_t *)
{
    const int rate = sys_ticks_per_second();
    // Written as a negated comparison so that a rate that is not a number is refused too, along
    // with zero and negative ones.
    if (!(refresh_rate > 0.0f) || rate <= 0) {
        return -1;
    }
    const double period = static_cast<double>(rate) / refresh_rate;
    const int64_t now = sys_ticks();
    // The blank is strictly later than now: at 1000 ticks per second and 50 Hz the period is 20,
    // so tick 45 gives blank 3 at tick 60, and tick 60 itself gives blank 4 at tick 80.
    const double blanks = std::floor(static_cast<double>(now) / period) + 1.0;
    // Rounded up so that the wait does not end before the blank. At 1000 ticks and 60 Hz, blank 2
    // falls at 33.3 and the wait ends at 34. Ending at 33 would put the next call before the same
    // blank, and it would return at once.
    sys_sleep_until(static_cast<int64_t>(std::ceil(blanks * period)));
    return 0;
}

// Turns a host handle back into a window by looking the pointer up, without reading through it.
// Null, a destroyed window and a text window's handle all give null, which is why the hooks below
// can take any handle and need only a null check.
headless_window_t *headless_window_of(host_window_t *window)
{
    auto *w = reinterpret_cast<headless_window_t *>(window);
    return (w != nullptr && std::find(windows.begin(), windows.end(), w) != windows.end()) ? w : nullptr;
}

host_window_t *headless_host_window(headless_window_t *window)
{
    return reinterpret_cast<host_window_t *>(window);
}

static size_t bytes_per_pixel(int depth)
{
    // Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2 bytes, 24 give 3 and 32 give 4.
    return static_cast<size_t>((depth + 7) / 8);
}

static void size_pixels(headless_window_t *w)
{
    // Rows are packed without padding. The old picture is lost and the buffer may move, so pixel
    // pointers from an earlier surface lock are no longer valid. Width, height and depth must be
    // set before the call.
    w->pixels.assign(static_cast<size_t>(w->width) * static_cast<size_t>(w->height) * bytes_per_pixel(w->depth), 0);
}

// Returns null for a missing spec, an empty size or a failure set by the test. The window belongs
// to this list until headless_window_destroy or headless_reset frees it.
static host_window_t *headless_window_create(const host_window_spec_t *spec)
{
    if (fail_window_create || spec == nullptr || spec->width <= 0 || spec->height <= 0) {
        return nullptr;
    }
    auto *w = new headless_window_t();
    w->title = spec->title != nullptr ? spec->title : "";
    w->x = spec->x;
    w->y = spec->y;
    w->width = spec->width;
    w->height = spec->height;
    w->depth = 32;
    // At 32 bits a 640 by 480 window gets 640 * 480 * 4 = 1228800 bytes, all zero.
    size_pixels(w);
    windows.push_back(w);
    return headless_host_window(w);
}

// Frames and text windows share one handle type, so the handle is looked up in both lists, text
// windows first. A handle found in neither is ignored.
static void headless_window_destroy(host_window_t *window)
{
    if (headless_text_window_t *t = headless_text_window_of(window)) {
        text_windows.erase(std::find(text_windows.begin(), text_windows.end(), t));
        delete t;
        return;
    }
    headless_window_t *w = headless_window_of(window);
    if (w != nullptr) {
        windows.erase(std::find(windows.begin(), windows.end(), w));
        // A frame's text windows go with it.
        for (size_t i = 0; i < text_windows.size();) {
            if (text_windows[i]->frame == window) {
                delete text_windows[i];
                // The next entry moves into place i, so i advances only when nothing was removed.
                text_windows.erase(text_windows.begin() + static_cast<long>(i));
            } else {
                i++;
            }
        }
        delete w;
    }
}

static void headless_window_set_title(host_window_t *host, const char *title)
{
    if (headless_text_window_t *t = headless_text_window_of(host)) {
        t->title = title != nullptr ? title : "";
        return;
    }
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr) {
        window->title = title != nullptr ? title : "";
    }
}

// The height of a frame's menu bar and tool bar together.
static const int FRAME_BARS = 40;

static void headless_window_resize(host_window_t *host, int width, int height)
{
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr && width > 0 && height > 0) {
        window->width = width;
        window->height = height;
        size_pixels(window);
        // The sizes here are those of the client area, while a placement holds the outer size of
        // the frame: resizing to 640 by 480 records a placement of 640 by 520.
        if (window->frame) {
            window->placement.width = width;
            window->placement.height = height + FRAME_BARS;
        }
    }
}

static void headless_window_show(host_window_t *host, int show)
{
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr) {
        window->shown = show;
    }
}

static float headless_window_refresh_rate(host_window_t *)
{
    return refresh_rate;
}

static int headless_window_client_size(host_window_t *host, int *width, int *height)
{
    headless_window_t *window = headless_window_of(host);
    if (window == nullptr) {
        return -1;
    }
    *width = window->width;
    *height = window->height;
    return 0;
}

static int headless_window_minimized(host_window_t *host)
{
    headless_window_t *window = headless_window_of(host);
    return window != nullptr ? window->minimized : 0;
}

// One lock at a time: a second one fails until headless_surface_unlock, and on failure the surface
// is left untouched.
static int headless_surface_lock(host_window_t *host, host_surface_t *surface)
{
    headless_window_t *window = headless_window_of(host);
    if (window == nullptr || window->locked) {
        return -1;
    }
    window->locked = 1;
    // The window's own buffer, not a copy; it stays valid only until the window is resized or
    // destroyed.
    surface->pixels = window->pixels.data();
    // Bytes from one row to the next, for example 640 * 4 = 2560 at 32 bits.
    surface->pitch = static_cast<int>(static_cast<size_t>(window->width) * bytes_per_pixel(window->depth));
    surface->width = window->width;
    surface->height = window->height;
    surface->depth = window->depth;
    return 0;
}

static void headless_surface_unlock(host_window_t *host)
{
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr) {
        window->locked = 0;
    }
}

static void headless_surface_present(host_window_t *host)
{
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr) {
        window->presents++;
    }
}

static int headless_joy_count(void)
{
    return static_cast<int>(joys.size());
}

// The pointer leads into the vector, so it must not be kept across headless_joy_add or
// headless_joy_clear.
static headless_joy_t *joy(int index)
{
    return (index >= 0 && index < static_cast<int>(joys.size())) ? &joys[static_cast<size_t>(index)] : nullptr;
}

static const char *headless_joy_name(int index)
{
    headless_joy_t *j = joy(index);
    return j != nullptr ? j->name.c_str() : nullptr;
}

static int headless_joy_open(int index)
{
    headless_joy_t *j = joy(index);
    if (j == nullptr) {
        return -1;
    }
    j->open = 1;
    return 0;
}

static void headless_joy_close(int index)
{
    headless_joy_t *j = joy(index);
    if (j != nullptr) {
        j->open = 0;
    }
}

static int headless_joy_read(int index, host_joy_state_t *state)
{
    headless_joy_t *j = joy(index);
    if (j == nullptr) {
        return -1;
    }
    // Counted before the checks, so that failed reads and reads of a joystick that is not open
    // count as well.
    j->reads++;
    if (j->fail || !j->open) {
        return -1;
    }
    *state = j->state;
    return 0;
}

static void headless_mouse_grab(host_window_t *host, int grab)
{
    headless_window_t *window = headless_window_of(host);
    if (window != nullptr) {
        window->grabbed = grab;
    }
}

static void headless_window_set_menu(host_window_t *host, const host_menu_t *menu)
{
    if (headless_window_t *w = headless_window_of(host)) {
        // Only the pointer is kept, so the menu must outlive its use by the window; the status
        // bar, tool bar and text view are held in the same way.
        w->menu = menu;
    }
}

static void headless_window_set_statusbar(host_window_t *host, const host_statusbar_t *bar)
{
    if (headless_window_t *w = headless_window_of(host)) {
        w->statusbar = bar;
        // Setting a bar and reporting a change in it raise the same counter.
        w->statusbar_changes++;
    }
}

static void headless_window_statusbar_changed(host_window_t *host)
{
    if (headless_window_t *w = headless_window_of(host)) {
        w->statusbar_changes++;
    }
}

static int headless_display_count(void)
{
    return static_cast<int>(display_names.size());
}

static const char *headless_display_name(int display)
{
    return display >= 0 && display < headless_display_count() ? display_names[static_cast<size_t>(display)].c_str()
                                                               : nullptr;
}

static int headless_display_mode_count(int display)
{
    return display >= 0 && display < static_cast<int>(display_modes.size())
               ? static_cast<int>(display_modes[static_cast<size_t>(display)].size()) : 0;
}

static int headless_display_mode(int display, int index, host_display_mode_t *mode)
{
    // A display out of range has a mode count of 0, so this test refuses a bad display as well as
    // a bad index.
    if (index < 0 || index >= headless_display_mode_count(display)) {
        return -1;
    }
    *mode = display_modes[static_cast<size_t>(display)][static_cast<size_t>(index)];
    return 0;
}

// A mode the display has, or the smallest of its modes at least that large.
static int headless_window_fullscreen(host_window_t *host, int display, const host_display_mode_t *mode)
{
    headless_window_t *w = headless_window_of(host);
    if (w == nullptr) {
        return -1;
    }
    // No mode means back to a window: the size saved on entry returns, with a cleared buffer. A
    // window that is not full screen is left alone, and the call still succeeds.
    if (mode == nullptr) {
        if (w->fullscreen) {
            w->fullscreen = 0;
            w->width = w->windowed_width;
            w->height = w->windowed_height;
            size_pixels(w);
        }
        return 0;
    }
    if (display_refused || headless_display_mode_count(display) == 0) {
        return -1;
    }
    const host_display_mode_t *best = nullptr;
    for (const host_display_mode_t &m : display_modes[static_cast<size_t>(display)]) {
        // An exact match needs no case of its own, as no mode that fits can have a smaller area.
        // With 640x480, 800x600 and 1024x768, a request for 700x500 gives 800x600. Of modes with
        // equal area the first wins.
        if (m.width >= mode->width && m.height >= mode->height
            && (best == nullptr || m.width * m.height < best->width * best->height)) {
            best = &m;
        }
    }
    if (best == nullptr) {
        return -1;
    }
    // Saved only on the way in from a window. A change from one full-screen mode to another would
    // otherwise overwrite the windowed size with a full-screen one.
    if (!w->fullscreen) {
        w->windowed_width = w->width;
        w->windowed_height = w->height;
    }
    w->fullscreen = 1;
    w->fullscreen_display = display;
    // A copy, because best points into display_modes, which headless_display_set can replace while
    // the window is full screen.
    w->fullscreen_mode = *best;
    w->width = best->width;
    w->height = best->height;
    size_pixels(w);
    return 0;
}

static void headless_cursor_show(int show)
{
    cursor_shown = show ? 1 : 0;
}

// Only notes the dialog; its script runs in the next headless_pump, which a modal run calls from
// its loop. A dialog opened without pumping gets no script.
static void headless_dialog_opened(dialog_t *dialog)
{
    dialogs_opened.push_back(dialog_id(dialog));
    dialogs_waiting.push_back(dialog);
}

static void headless_dialog_closed(dialog_t *dialog)
{
    // A closed dialog is freed, so it must leave the list before the next pump would look at it.
    // One already served is no longer listed, and nothing happens.
    dialogs_waiting.erase(std::remove(dialogs_waiting.begin(), dialogs_waiting.end(), dialog), dialogs_waiting.end());
}


// ---- Frames and text windows ----

static host_window_t *headless_frame_create(const host_window_spec_t *spec)
{
    // The client area is what remains below the bars, so the outer height must exceed them. An 800
    // by 600 frame gets a client area of 800 by 560 and a placement of 800 by 600.
    if (spec == nullptr || spec->height <= FRAME_BARS) {
        return nullptr;
    }
    host_window_spec_t client = *spec;
    client.height -= FRAME_BARS;
    host_window_t *host = headless_window_create(&client);
    // If the creation failed, host is null, the lookup gives null too, and null is returned.
    if (headless_window_t *w = headless_window_of(host)) {
        w->frame = 1;
        w->placement = host_placement_t{HOST_SHOW_NORMAL, spec->x, spec->y, spec->width, spec->height};
    }
    return host;
}

static void headless_window_set_toolbar(host_window_t *host, const host_toolbar_t *bar)
{
    if (headless_window_t *w = headless_window_of(host)) {
        w->toolbar = bar;
    }
}

static void headless_window_set_min_size(host_window_t *host, int width, int height)
{
    if (headless_window_t *w = headless_window_of(host)) {
        // The limits are only recorded; resizing and placing here do not apply them.
        w->min_width = width;
        w->min_height = height;
    }
}

static int headless_window_get_placement(host_window_t *host, host_placement_t *placement)
{
    headless_window_t *w = headless_window_of(host);
    if (w == nullptr || !w->frame) {
        return -1;
    }
    *placement = w->placement;
    return 0;
}

// A maximised frame covers the first display's first mode.
static void headless_window_set_placement(host_window_t *host, const host_placement_t *placement)
{
    headless_window_t *w = headless_window_of(host);
    if (w == nullptr || !w->frame || placement == nullptr || placement->width <= 0
        || placement->height <= FRAME_BARS) {
        return;
    }
    // Kept as given even for a maximised frame, so headless_window_get_placement still returns the
    // size to restore. With the default 640 by 480 mode the maximised client area is 640 by 440,
    // whatever size the placement holds.
    w->placement = *placement;
    w->x = placement->x;
    w->y = placement->y;
    w->minimized = placement->show == HOST_SHOW_MINIMIZED;
    if (placement->show == HOST_SHOW_MAXIMIZED && !display_modes.empty() && !display_modes[0].empty()) {
        w->width = display_modes[0][0].width;
        w->height = display_modes[0][0].height - FRAME_BARS;
    } else {
        w->width = placement->width;
        w->height = placement->height - FRAME_BARS;
    }
    size_pixels(w);
}

static void headless_window_activate(host_window_t *host)
{
    if (headless_text_window_t *t = headless_text_window_of(host)) {
        for (headless_text_window_t *other : text_windows) {
            // Exactly one text window of a frame is active afterwards; those of other frames keep
            // their marks.
            if (other->frame == t->frame) {
                other->active = other == t;
            }
        }
        return;
    }
    if (headless_window_t *w = headless_window_of(host)) {
        w->activations++;
    }
}

static host_window_t *headless_text_window_create(host_window_t *frame, const char *title, int style)
{
    headless_window_t *f = headless_window_of(frame);
    // The parent must be a frame: a plain window is refused, as is an unknown handle.
    if (f == nullptr || !f->frame || fail_window_create) {
        return nullptr;
    }
    auto *t = new headless_text_window_t();
    t->frame = frame;
    t->title = title != nullptr ? title : "";
    t->style = style;
    text_windows.push_back(t);
    return headless_host_text_window(t);
}

static void headless_text_window_place(host_window_t *host, int x, int y, int width, int height, int fixed)
{
    if (headless_text_window_t *t = headless_text_window_of(host)) {
        t->x = x;
        t->y = y;
        t->width = width;
        t->height = height;
        t->fixed = fixed;
    }
}

static void headless_text_window_set_view(host_window_t *host, const host_text_view_t *view)
{
    if (headless_text_window_t *t = headless_text_window_of(host)) {
        // The view is read when a test asks for a row or cell, so later changes to its cells show
        // without another call. The counter tells how often a view was set.
        t->view = view;
        t->views++;
    }
}

static void headless_text_window_popup(host_window_t *host, const host_menu_t *menu, int x, int y)
{
    if (headless_text_window_t *t = headless_text_window_of(host)) {
        t->popup = menu;
        t->popup_x = x;
        t->popup_y = y;
    }
}

static void headless_text_metrics(host_text_metrics_t *metrics)
{
    *metrics = host_text_metrics_t{8, 16, 20, 4, 16};
}

static int headless_clipboard_set(const char *text)
{
    if (clipboard_refused) {
        return -1;
    }
    clipboard_text = text != nullptr ? text : "";
    return 0;
}

// Designated initialisers must follow the order in which the struct declares its fields, so a new
// hook has to be entered at its declared place.
static const host_backend_hooks_t backend_record = {
    .name = "headless",
    .box = headless_box,
    .pump = headless_pump,
    .vblank_wait = headless_vblank_wait,
    .window_create = headless_window_create,
    .window_destroy = headless_window_destroy,
    .window_set_title = headless_window_set_title,
    .window_resize = headless_window_resize,
    .window_show = headless_window_show,
    .window_refresh_rate = headless_window_refresh_rate,
    .window_set_topmost = nullptr,
    .surface_lock = headless_surface_lock,
    .surface_unlock = headless_surface_unlock,
    .surface_present = headless_surface_present,
    .joy_count = headless_joy_count,
    .joy_name = headless_joy_name,
    .joy_axis_name = nullptr,
    .joy_button_name = nullptr,
    .joy_open = headless_joy_open,
    .joy_close = headless_joy_close,
    .joy_read = headless_joy_read,
    .mouse_grab = headless_mouse_grab,
    .window_client_size = headless_window_client_size,
    .window_minimized = headless_window_minimized,
    .window_set_menu = headless_window_set_menu,
    .window_set_statusbar = headless_window_set_statusbar,
    .window_statusbar_changed = headless_window_statusbar_changed,
    .display_count = headless_display_count,
    .display_name = headless_display_name,
    .display_mode_count = headless_display_mode_count,
    .display_mode = headless_display_mode,
    .window_fullscreen = headless_window_fullscreen,
    .cursor_show = headless_cursor_show,
    .dialog_opened = headless_dialog_opened,
    .dialog_closed = headless_dialog_closed,
    .frame_create = headless_frame_create,
    .window_set_toolbar = headless_window_set_toolbar,
    .window_set_min_size = headless_window_set_min_size,
    .window_get_placement = headless_window_get_placement,
    .window_set_placement = headless_window_set_placement,
    .window_activate = headless_window_activate,
    .text_window_create = headless_text_window_create,
    .text_window_place = headless_text_window_place,
    .text_window_set_view = headless_text_window_set_view,
    .text_window_popup = headless_text_window_popup,
    .text_metrics = headless_text_metrics,
    .clipboard_set = headless_clipboard_set,
};

const host_backend_hooks_t *headless_backend(void)
{
    return &backend_record;
}

void headless_box_preset_answer(int answer)
{
    preset_answers.push_back(answer);
}

void headless_box_reset(void)
{
    preset_answers.clear();
    shown_boxes.clear();
}

const std::vector<headless_box_record_t> &headless_boxes(void)
{
    return shown_boxes;
}

void headless_box_set_quiet(int q)
{
    quiet = q;
}

const std::vector<headless_window_t *> &headless_windows(void)
{
    return windows;
}

void headless_set_fail_window_create(int fail)
{
    fail_window_create = fail;
}

void headless_set_refresh_rate(float rate)
{
    refresh_rate = rate;
}

// Frees every window and restores the displays, clipboard, cursor and events. Text windows are
// freed from their own list, so the order of the two loops does not matter. Joysticks, box
// answers, the quiet flag and dialog scripts stay; they have functions of their own.
void headless_reset(void)
{
    for (headless_text_window_t *t : text_windows) {
        delete t;
    }
    text_windows.clear();
    for (headless_window_t *w : windows) {
        delete w;
    }
    windows.clear();
    clipboard_text.clear();
    clipboard_refused = 0;
    events.clear();
    fail_window_create = 0;
    refresh_rate = 0.0f;
    display_names = {"Headless display"};
    display_modes = {{{640, 480, 32, 60}}};
    display_refused = 0;
    cursor_shown = 1;
}

void headless_post_event(const host_event_t &event)
{
    queued_event_t q;
    q.event = event;
    q.text = event.text != nullptr ? event.text : "";
    // Cleared because the copy in the queue has its string at another address; headless_pump sets
    // the pointer again just before delivery.
    q.event.text = nullptr;
    events.push_back(q);
}

void headless_post_key(int keynum, int pressed, int alt)
{
    host_event_t e{};
    e.kind = pressed ? HOST_EVENT_KEY_DOWN : HOST_EVENT_KEY_UP;
    // The first window created gets the key; without a window the event carries null.
    e.window = windows.empty() ? nullptr : headless_host_window(windows.front());
    e.code = keynum;
    e.value = pressed;
    e.alt = alt;
    headless_post_event(e);
}

int headless_pending_events(void)
{
    return static_cast<int>(events.size());
}

int headless_joy_add(const char *name, int num_axes, int num_buttons)
{
    headless_joy_t j{};
    j.name = name != nullptr ? name : "";
    // Clamped to the size of the state's arrays, so a reader that goes by the counts stays inside
    // them.
    j.state.num_axes = std::clamp(num_axes, 0, HOST_JOY_MAX_AXES);
    j.state.num_buttons = std::clamp(num_buttons, 0, HOST_JOY_MAX_BUTTONS);
    for (int a = 0; a < HOST_JOY_MAX_AXES; a++) {
        j.state.axis_min[a] = -32768;
        j.state.axis_max[a] = 32767;
    }
    joys.push_back(j);
    // Joysticks are only appended, so an index holds until headless_joy_clear.
    return static_cast<int>(joys.size()) - 1;
}

void headless_joy_set_axis(int index, int axis, int value, int min, int max)
{
    headless_joy_t *j = joy(index);
    // The limit is the size of the array, not the number of axes the joystick reports. The value
    // is stored as given, without clamping it to min and max.
    if (j != nullptr && axis >= 0 && axis < HOST_JOY_MAX_AXES) {
        j->state.axis[axis] = value;
        j->state.axis_min[axis] = min;
        j->state.axis_max[axis] = max;
    }
}

void headless_joy_set_button(int index, int button, int pressed)
{
    headless_joy_t *j = joy(index);
    if (j != nullptr && button >= 0 && button < HOST_JOY_MAX_BUTTONS) {
        j->state.button[button] = pressed ? 1 : 0;
    }
}

void headless_joy_set_fail(int index, int fail)
{
    headless_joy_t *j = joy(index);
    if (j != nullptr) {
        j->fail = fail;
    }
}

int headless_joy_is_open(int index)
{
    headless_joy_t *j = joy(index);
    return j != nullptr ? j->open : 0;
}

int headless_joy_reads(int index)
{
    headless_joy_t *j = joy(index);
    return j != nullptr ? j->reads : 0;
}

void headless_joy_clear(void)
{
    joys.clear();
}

void headless_display_set(const std::vector<std::string> &names,
                          const std::vector<std::vector<host_display_mode_t>> &modes)
{
    // Both lists are replaced together. A window already in full screen keeps its size and mode
    // until it is switched again.
    display_names = names;
    display_modes = modes;
}

void headless_display_refuse(int refuse)
{
    display_refused = refuse;
}

int headless_cursor_shown(void)
{
    return cursor_shown;
}

// Scripts go to dialogs in the order they are taken up, one each; a dialog that its script leaves
// open takes the next one too.
void headless_dialog_script(std::function<void(dialog_t *dialog)> script)
{
    dialog_scripts.push_back(std::move(script));
}

void headless_dialog_reset(void)
{
    // Dialogs still waiting are not dropped here: they are open, and leave the list when they are
    // served or closed.
    dialog_scripts.clear();
    dialogs_opened.clear();
}

const std::vector<int> &headless_dialogs_opened(void)
{
    return dialogs_opened;
}

const std::vector<headless_text_window_t *> &headless_text_windows(void)
{
    return text_windows;
}

headless_text_window_t *headless_text_window_of(host_window_t *window)
{
    auto *t = reinterpret_cast<headless_text_window_t *>(window);
    return (t != nullptr && std::find(text_windows.begin(), text_windows.end(), t) != text_windows.end()) ? t : nullptr;
}

host_window_t *headless_host_text_window(headless_text_window_t *window)
{
    return reinterpret_cast<host_window_t *>(window);
}

// An empty string stands for a missing window or view and for a row out of range; otherwise the
// string has one character for each column.
std::string headless_text_row(const headless_text_window_t *window, int row)
{
    std::string text;
    const host_text_view_t *v = window != nullptr ? window->view : nullptr;
    if (v == nullptr || v->cells == nullptr || row < 0 || row >= v->rows) {
        return text;
    }
    for (int column = 0; column < v->columns; column++) {
        // Cells lie row by row: with 80 columns, row 2, column 5 is cell 2 * 80 + 5 = 165. Each
        // character is narrowed to a single char.
        text += static_cast<char>(v->cells[static_cast<size_t>(row) * static_cast<size_t>(v->columns)
                                           + static_cast<size_t>(column)].ch);
    }
    return text;
}

host_text_cell_t headless_text_cell(const headless_text_window_t *window, int column, int row)
{
    const host_text_view_t *v = window != nullptr ? window->view : nullptr;
    if (v == nullptr || v->cells == nullptr || row < 0 || row >= v->rows || column < 0 || column >= v->columns) {
        // Outside the view a blank cell is returned, so a test that must tell it from a real space
        // has to check the range itself.
        return host_text_cell_t{' ', 0x000000, 0xffffff};
    }
    return v->cells[static_cast<size_t>(row) * static_cast<size_t>(v->columns) + static_cast<size_t>(column)];
}

const std::string &headless_clipboard(void)
{
    return clipboard_text;
}

void headless_clipboard_refuse(int refuse)
{
    clipboard_refused = refuse;
}
