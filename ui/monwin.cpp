// The monitor-window layer as the monitor calls it: opening the frame with the arrangement
// read from MonitorDimensions, suspending and resuming it around the emulation, closing it
// with the arrangement written back, and the monitor's text going to and lines coming from
// the console. On the terminal the same calls use the terminal console (see monwin.h).
#include "ui/monwin.h"

#include <cstring>

#include "framework/resources.h"
#include "system/host.h"
#include "ui/console.h"
#include "ui/fullscreen.h"
#include "ui/monwin_private.h"
#include "ui/textwin.h"
#include "ui/ui.h"

namespace {

// The most windows an arrangement keeps (the topmost and newest); the length field could
// hold about fourteen hundred.
const size_t MAX_LAYOUT_WINDOWS = 100;

int windowed;
console_t *terminal_console;       // the terminal's console while the monitor has it
monitor_interface_t **interfaces;  // kept for the windows; nothing here reads them
int interface_count;
host_window_t *previous_active;    // the emulation window active when the frame opened

// ---- Places of the arrangement ----

int show_of(int32_t show_command)
{
    switch (show_command) {
    case 2:  // minimised
    case 6:  // minimised, another active
    case 7:  // minimised, not activated
        return HOST_SHOW_MINIMIZED;
    case 3:
        return HOST_SHOW_MAXIMIZED;
    default:
        return HOST_SHOW_NORMAL;
    }
}

// A rectangle from outside is taken only when it has a sensible size.
bool sensible(const monwin_placement_t &p)
{
    const int64_t width = static_cast<int64_t>(p.right) - p.left;
    const int64_t height = static_cast<int64_t>(p.bottom) - p.top;
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 && p.left >= -16384 && p.left <= 16384
           && p.top >= -16384 && p.top <= 16384;
}

monwin_placement_t placement_of(int show, int x, int y, int width, int height)
{
    return monwin_placement_t{MONWIN_PLACEMENT_SIZE, 0, show, -1, -1, -1, -1, x, y, x + width, y + height};
}

void apply_to_window(textwin_t *window, const monwin_placement_t &p)
{
    if (window == nullptr || !sensible(p)) {
        return;
    }
    textwin_placement_t place{show_of(p.show), p.left, p.top, p.right - p.left, p.bottom - p.top};
    textwin_set_placement(window, &place);
}

void apply_to_frame(host_window_t *frame, const monwin_placement_t &p)
{
    if (!sensible(p)) {
        return;
    }
    host_placement_t place{show_of(p.show), p.left, p.top, p.right - p.left, p.bottom - p.top};
    host_window_set_placement(frame, &place);
}

// Reads the arrangement; false when there is none to use.
bool open_arrangement(host_window_t *frame)
{
    const char *text = nullptr;
    std::vector<uint8_t> payload;
    if (resources_get_string("MonitorDimensions", &text) != 0 || !monwin_layout_decode(text, &payload)) {
        return false;
    }
    apply_to_frame(frame, monwin_placement_get(payload.data()));
    size_t at = MONWIN_PLACEMENT_SIZE;
    while (at < payload.size()) {
        const int kind = payload[at];
        if (payload.size() - (at + 1) < MONWIN_PLACEMENT_SIZE) {
            break;
        }
        const monwin_placement_t p = monwin_placement_get(payload.data() + at + 1);
        at += 1 + MONWIN_PLACEMENT_SIZE;
        if (kind == 0) {
            break;
        }
        textwin_t *window = nullptr;
        switch (kind) {
        case MONWIN_CONSOLE:
            window = monwin_show_console(1, HOST_SHOW_NORMAL, 0, 0, 0, 0);
            break;
        case MONWIN_DISASSEMBLY:
            window = monwin_open_disassembly();
            break;
        case MONWIN_REGISTERS:
            window = monwin_open_registers();
            break;
        default:
            break;  // a kind this monitor does not know
        }
        apply_to_window(window, p);
    }
    return true;
}

void save_arrangement(host_window_t *frame)
{
    std::vector<uint8_t> payload;
    host_placement_t frame_place{HOST_SHOW_NORMAL, 0, 0, 472, 354};
    host_window_get_placement(frame, &frame_place);
    monwin_placement_put(&payload, placement_of(frame_place.show, frame_place.x, frame_place.y, frame_place.width,
                                                frame_place.height));
    // The client area's windows from the top down, then the floating ones, newest first;
    // written the other way round, so that making them again in that order stacks them
    // as they were.
    std::vector<textwin_t *> windows;
    for (textwin_t *w : textwin_list(frame)) {
        if (textwin_is_mdi_child(w)) {
            windows.push_back(w);
        }
    }
    for (textwin_t *w : monwin_floating()) {
        windows.push_back(w);
    }
    if (windows.size() > MAX_LAYOUT_WINDOWS) {
        windows.resize(MAX_LAYOUT_WINDOWS);
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        textwin_placement_t p;
        textwin_get_placement(*it, &p);
        payload.push_back(static_cast<uint8_t>(monwin_kind(*it)));
        monwin_placement_put(&payload, placement_of(p.show, p.x, p.y, p.width, p.height));
    }
    resources_set_string("MonitorDimensions", monwin_layout_encode(payload).c_str());
}

// ---- The terminal ----

console_t *terminal_open(void)
{
    if (console_input_ended()) {
        terminal_console = nullptr;
        return nullptr;
    }
    terminal_console = console_open_terminal();
    terminal_console->output_suspended = 0;
    return terminal_console;
}

}  // namespace

void monwin_init(void)
{
    static const monitor_ui_hooks_t record = {
        .open = monwin_open,
        .set_interface = monwin_set_interface,
        .notify_change = monwin_notify_change,
        .suspend = monwin_suspend,
        .resume = monwin_resume,
        .close = monwin_close,
        .out = monwin_out,
        .in = monwin_in,
    };
    terminal_console = nullptr;
    windowed = std::strcmp(host_backend()->name, "headless") != 0;
    monitor_set_ui_hooks(&record);
}

void monwin_set_windowed(int on)
{
    windowed = on;
}

int monwin_windowed(void)
{
    return windowed;
}

console_t *monwin_open(void)
{
    if (!windowed) {
        return terminal_open();
    }
    if (monwin_frame() != nullptr) {
        return monwin_resume();
    }
    previous_active = ui_window_active();
    if (previous_active != nullptr) {
        fullscreen_suspend(previous_active);
    }
    host_window_t *frame = monwin_frame_create();
    if (frame == nullptr) {
        return nullptr;
    }
    if (!open_arrangement(frame)) {
        // The default arrangement: the console fills the client area.
        monwin_toggle_console(1);
    }
    console_t *record = monwin_monitor_console();
    if (monwin_console() != nullptr) {
        *record = *monwin_console();
    } else {
        *record = console_t{80, 5, 1, 0, nullptr};
    }
    record->output_suspended = 0;
    monwin_update_frame_menu();
    host_window_show(frame, 1);
    host_window_activate(frame);
    return record;
}

void monwin_set_interface(monitor_interface_t **table, int count)
{
    interfaces = table;
    interface_count = count;
}

void monwin_notify_change(void)
{
    if (!windowed || monwin_frame() == nullptr) {
        return;
    }
    for (textwin_t *w : textwin_list(monwin_frame())) {
        if (monwin_view_kind(w) != 0) {
            monwin_view_refresh(w);
            monwin_view_repaint(w);
        }
    }
}

void monwin_suspend(void)
{
    if (!windowed) {
        if (terminal_console != nullptr) {
            terminal_console->output_suspended = 1;
        }
        return;
    }
    if (monwin_frame() == nullptr) {
        return;
    }
    monwin_monitor_console()->output_suspended = 1;
    for (textwin_t *w : monwin_floating()) {
        monwin_view_save(w);
    }
}

console_t *monwin_resume(void)
{
    if (!windowed) {
        if (terminal_console == nullptr || console_input_ended()) {
            return terminal_open();
        }
        terminal_console->output_suspended = 0;
        return terminal_console;
    }
    if (monwin_frame() == nullptr) {
        return monwin_open();
    }
    monwin_monitor_console()->output_suspended = 0;
    return monwin_monitor_console();
}

void monwin_close(void)
{
    if (!windowed) {
        if (terminal_console != nullptr) {
            terminal_console->output_suspended = 1;
            console_close(terminal_console);
            terminal_console = nullptr;
        }
        return;
    }
    host_window_t *frame = monwin_frame();
    if (frame == nullptr) {
        return;
    }
    monwin_monitor_console()->output_suspended = 1;
    for (textwin_t *w : monwin_floating()) {
        monwin_view_save(w);
    }
    save_arrangement(frame);
    monwin_frame_destroy();
    if (previous_active != nullptr) {
        // The window active before gets the keys again, as it would from a window manager.
        host_window_activate(previous_active);
        fullscreen_resume(previous_active);
        previous_active = nullptr;
    }
}

int monwin_out(const char *text)
{
    if (!windowed) {
        return terminal_console != nullptr ? console_out(terminal_console, "%s", text) : 0;
    }
    console_t *console = monwin_console();
    return console != nullptr ? console_out(console, "%s", text) : 0;
}

char *monwin_in(const char *prompt, int *input_ended)
{
    if (!windowed) {
        // The terminal gives no line only once standard input has ended.
        if (terminal_console == nullptr) {
            *input_ended = console_input_ended() ? MON_INPUT_ENDED : MON_INPUT_GONE;
            return nullptr;
        }
        char *line = console_in(terminal_console, prompt);
        if (line == nullptr) {
            *input_ended = MON_INPUT_ENDED;
        }
        return line;
    }
    if (monwin_frame() == nullptr) {
        *input_ended = MON_INPUT_GONE;
        return nullptr;
    }
    if (monwin_console() != nullptr) {
        return console_in(monwin_console(), prompt);  // NULL when its window was closed meanwhile
    }
    // No console: the menu and the tool bar queue commands, or the console is opened again.
    while (!mon_command_queued() && monwin_console() == nullptr && monwin_frame() != nullptr) {
        if (ui_pump_message() == 0) {
            host_sleep_ms(10);
        }
    }
    return nullptr;
}
