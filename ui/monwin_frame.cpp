// The monitor's frame: its menu and tool bar as data with their marks, the commands they
// deliver (queued for the monitor, or acting on the windows), the console in its client area,
// the floating disassembly and register windows, the memory-space items, and the events of
// the frame and its text windows. The menus and the tool bar's tips are in the interface's
// language; the tool bar's buttons show pictures.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "framework/resources.h"
#include "monitor/monitor_ui.h"
#include "system/host.h"
#include "ui/console.h"
#include "ui/lang.h"
#include "ui/monwin.h"
#include "ui/monwin_private.h"
#include "ui/textwin.h"

namespace {

// Command ids of the menu and the tool bar.
enum {
    CMD_EXIT = 101,
    CMD_OPEN = 296,
    CMD_SAVE = 297,
    CMD_PRINT = 298,
    CMD_STOP_DEBUG = 299,
    CMD_STOP_EXECUTION = 300,
    CMD_CURRENT_INSTRUCTION = 301,
    CMD_STEP_INTO = 302,
    CMD_STEP_OVER = 303,
    CMD_STEP_RETURN = 304,
    CMD_GOTO_CURSOR = 305,
    CMD_EVALUATE = 306,
    CMD_EVALUATION_WINDOW = 307,
    CMD_REGISTER_WINDOW = 308,
    CMD_MEMORY_WINDOW = 309,
    CMD_DISASSEMBLY_WINDOW = 310,
    CMD_CONSOLE_WINDOW = 311,
    CMD_COMPUTER = 312,
    CMD_DRIVE8 = 313,
    CMD_DRIVE9 = 314,
    CMD_CASCADE = 316,
    CMD_TILE_HORIZONTALLY = 317,
    CMD_TILE_VERTICALLY = 318,
    CMD_ARRANGE_ICONS = 319,
    CMD_FIRST_CHILD = 326,  // the Window menu's list of the frame's windows
};

// The commands that exist in the menu but do nothing in this monitor stay disabled in the
// tables below (Open, Save, Print, Stop Execution, Current instruction, Go to cursor, Evaluate,
// the evaluation and memory windows).
host_menu_item_t file_items[] = {
    {"&Open", CMD_OPEN, nullptr, 0, 0},
    {"&Save", CMD_SAVE, nullptr, 0, 0},
    {"&Print", CMD_PRINT, nullptr, 0, 0},
    {nullptr, 0, nullptr, 0, 1},
    {"E&xit\tAlt+F4", CMD_EXIT, nullptr, 0, 1},
};
host_menu_item_t debug_items[] = {
    {"&Stop Debug", CMD_STOP_DEBUG, nullptr, 0, 1},
    {"Stop E&xecution", CMD_STOP_EXECUTION, nullptr, 0, 0},
    {"&Current instruction", CMD_CURRENT_INSTRUCTION, nullptr, 0, 0},
    {nullptr, 0, nullptr, 0, 1},
    {"Step &into", CMD_STEP_INTO, nullptr, 0, 1},
    {"Step &over", CMD_STEP_OVER, nullptr, 0, 1},
    {"Step until &return", CMD_STEP_RETURN, nullptr, 0, 1},
    {"Go to &cursor", CMD_GOTO_CURSOR, nullptr, 0, 0},
    {nullptr, 0, nullptr, 0, 1},
    {"&Evaluate", CMD_EVALUATE, nullptr, 0, 0},
};
host_menu_item_t view_items[] = {
    {"Evaluation &window", CMD_EVALUATION_WINDOW, nullptr, 0, 0},
    {"&Register window", CMD_REGISTER_WINDOW, nullptr, 0, 1},
    {"&Memory window", CMD_MEMORY_WINDOW, nullptr, 0, 0},
    {"&Disassembly window", CMD_DISASSEMBLY_WINDOW, nullptr, 0, 1},
    {"&Console window", CMD_CONSOLE_WINDOW, nullptr, 0, 1},
    {nullptr, 0, nullptr, 0, 1},
    {"&Computer", CMD_COMPUTER, nullptr, 0, 0},
    {"Drive &8", CMD_DRIVE8, nullptr, 0, 0},
    {"Drive &9", CMD_DRIVE9, nullptr, 0, 0},
};
// The Window menu: its fixed items, then a separator and the frame's windows.
host_menu_item_t window_fixed[] = {
    {"&Cascade", CMD_CASCADE, nullptr, 0, 1},
    {"Tile &horizontally", CMD_TILE_HORIZONTALLY, nullptr, 0, 1},
    {"Tile &vertically", CMD_TILE_VERTICALLY, nullptr, 0, 1},
    {"&Arrange icons", CMD_ARRANGE_ICONS, nullptr, 0, 1},
};
std::vector<host_menu_item_t> window_items;
std::vector<std::string> window_labels;
host_menu_t file_menu = {file_items, 5};
host_menu_t debug_menu = {debug_items, 10};
host_menu_t view_menu = {view_items, 9};
host_menu_t window_menu = {window_fixed, 4};
host_menu_item_t bar_items[] = {
    {"&File", 0, &file_menu, 0, 1},
    {"&Debug", 0, &debug_menu, 0, 1},
    {"&View", 0, &view_menu, 0, 1},
    {"&Window", 0, &window_menu, 0, 1},
};
const host_menu_t menu_bar = {bar_items, 4};

// The tool bar: the menu's commands in the order of the resource, with short labels for a
// host that shows no pictures; the pictures are given when the frame is made.
host_toolbar_item_t toolbar_items[] = {
    {CMD_OPEN, "Op", "Open", 0, 0, nullptr},
    {CMD_SAVE, "Sv", "Save", 0, 0, nullptr},
    {CMD_PRINT, "Pr", "Print", 0, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
    {CMD_STOP_DEBUG, "X", "Stop Debug", 1, 0, nullptr},
    {CMD_STOP_EXECUTION, "||", "Stop Execution", 0, 0, nullptr},
    {CMD_CURRENT_INSTRUCTION, "PC", "Current instruction", 0, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
    {CMD_STEP_INTO, "In", "Step into", 1, 0, nullptr},
    {CMD_STEP_OVER, "Ov", "Step over", 1, 0, nullptr},
    {CMD_STEP_RETURN, "Rt", "Step until return", 1, 0, nullptr},
    {CMD_GOTO_CURSOR, "Cu", "Go to cursor", 0, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
    {CMD_EVALUATE, "Ev", "Evaluate", 0, 0, nullptr},
    {CMD_EVALUATION_WINDOW, "EW", "Evaluation window", 0, 0, nullptr},
    {CMD_REGISTER_WINDOW, "Rg", "Register window", 1, 0, nullptr},
    {CMD_MEMORY_WINDOW, "Me", "Memory window", 0, 0, nullptr},
    {CMD_DISASSEMBLY_WINDOW, "Ds", "Disassembly window", 1, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
    {CMD_CONSOLE_WINDOW, "Co", "Console window", 1, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
    {CMD_COMPUTER, "C", "Computer", 0, 0, nullptr},
    {CMD_DRIVE8, "8", "Drive 8", 0, 0, nullptr},
    {CMD_DRIVE9, "9", "Drive 9", 0, 0, nullptr},
    {0, nullptr, nullptr, 0, 0, nullptr},
};
const host_toolbar_t toolbar = {toolbar_items, static_cast<int>(sizeof toolbar_items / sizeof toolbar_items[0])};

struct frame_state_t {
    host_window_t *frame;
    console_t *console;            // the open console's record, or none
    textwin_t *console_window;
    std::vector<textwin_t *> floating;  // newest first
    textwin_t *memspace_window;    // the disassembly or register window activated last
    console_t monitor_console;     // the record the monitor is handed
};
frame_state_t state;

void set_item(int id, int enabled, int checked)
{
    for (host_menu_t *m : {&file_menu, &debug_menu, &view_menu}) {
        for (int i = 0; i < m->count; i++) {
            auto &item = const_cast<host_menu_item_t &>(m->items[i]);
            if (item.text != nullptr && item.id == id) {
                item.enabled = enabled;
                item.checked = checked;
            }
        }
    }
    for (host_toolbar_item_t &b : toolbar_items) {
        if (b.id == id) {
            b.enabled = enabled;
            b.checked = checked;
        }
    }
}

bool true_drives(void)
{
    int on = 0;
    return resources_get_int("DriveTrueEmulation", &on) == 0 && on != 0;
}

// The frame's windows as the Window menu lists them: the console, then the disassembly and
// register windows in the order they were opened.
std::vector<textwin_t *> listed_windows(void)
{
    std::vector<textwin_t *> list;
    for (textwin_t *w : textwin_list(state.frame)) {
        if (textwin_is_mdi_child(w)) {
            list.push_back(w);
        }
    }
    list.insert(list.end(), state.floating.rbegin(), state.floating.rend());
    return list;
}

// The Window menu lists every window of the frame.
void build_window_menu(void)
{
    window_items.assign(window_fixed, window_fixed + 4);
    window_labels.clear();
    const std::vector<textwin_t *> list = listed_windows();
    for (size_t k = 0; k < list.size(); k++) {
        window_labels.push_back('&' + std::to_string(k + 1) + " " + textwin_title(list[k]));
    }
    if (!list.empty()) {
        window_items.push_back({nullptr, 0, nullptr, 0, 1});
        for (size_t k = 0; k < list.size(); k++) {
            window_items.push_back({window_labels[k].c_str(), CMD_FIRST_CHILD + static_cast<int>(k), nullptr,
                                    list[k] == textwin_active(state.frame), 1});
        }
    }
    window_menu.items = window_items.data();
    window_menu.count = static_cast<int>(window_items.size());
}

// The English texts of the menus and tips, kept the first time they are translated.
std::map<const char *const *, const char *> english_texts;

const char *in_language(const char *const *slot)
{
    auto it = english_texts.emplace(slot, *slot).first;
    return it->second != nullptr ? lang_text(it->second) : nullptr;
}

void translate_items(host_menu_item_t *items, int count)
{
    for (int i = 0; i < count; i++) {
        items[i].text = in_language(&items[i].text);
    }
}

// The menus and tips in the current language, the pictures on the buttons.
void prepare_bars(void)
{
    translate_items(file_items, file_menu.count);
    translate_items(debug_items, debug_menu.count);
    translate_items(view_items, view_menu.count);
    translate_items(window_fixed, 4);
    translate_items(bar_items, 4);
    for (host_toolbar_item_t &b : toolbar_items) {
        b.tip = in_language(&b.tip);
        b.icon = b.id != 0 ? monwin_toolbar_icon(b.id) : nullptr;
    }
}

void queued_callback(console_t *console, const char *)
{
    if (console != nullptr) {
        console_end_input(console);
    }
}

void queue(const char *command)
{
    mon_set_command(state.console, command, queued_callback);
}

// The console tells the frame.
void console_closed(console_t *)
{
    state.console = nullptr;
    state.console_window = nullptr;
    monwin_update_frame_menu();
}

void console_resized(console_t *console)
{
    const int suspended = state.monitor_console.output_suspended;
    state.monitor_console = *console;
    state.monitor_console.output_suspended = suspended;
}

const console_owner_t console_owner = {
    .closed = console_closed,
    .resized = console_resized,
};

// The frame can get no smaller than its largest child.
void update_min_size(void)
{
    int width = 0, height = 0;
    for (textwin_t *w : textwin_list(state.frame)) {
        if (textwin_is_mdi_child(w)) {
            int mw = 0, mh = 0;
            textwin_min_size(w, &mw, &mh);
            width = std::max(width, mw);
            height = std::max(height, mh);
        }
    }
    host_window_set_min_size(state.frame, width, height);
}

void frame_event(const host_event_t *event)
{
    switch (event->kind) {
    case HOST_EVENT_CLOSE:
        // The frame stays: the monitor closes or keeps the windows when it is left.
        queue("x");
        break;
    case HOST_EVENT_RESIZE:
        textwin_frame_resized(state.frame);
        break;
    case HOST_EVENT_MENU_OPEN:
        monwin_update_frame_menu();
        break;
    case HOST_EVENT_COMMAND:
        monwin_command(event->code);
        break;
    default:
        break;
    }
}

}  // namespace

// ---- The frame -------------------------------------------------------------------------------

host_window_t *monwin_frame_create(void)
{
    host_window_spec_t spec = {"Sorrel monitor", 0, 0, 472, 354};
    state = frame_state_t{};
    state.frame = host_frame_create(&spec);
    if (state.frame == nullptr) {
        return nullptr;
    }
    prepare_bars();
    build_window_menu();
    host_window_set_menu(state.frame, &menu_bar);
    host_window_set_toolbar(state.frame, &toolbar);
    // The memory-space items wait for a window that has a space.
    for (int id : {CMD_COMPUTER, CMD_DRIVE8, CMD_DRIVE9}) {
        set_item(id, 0, 0);
    }
    monwin_update_frame_menu();
    return state.frame;
}

void monwin_frame_destroy(void)
{
    if (state.frame == nullptr) {
        return;
    }
    if (state.console != nullptr) {
        console_close(state.console);
    }
    while (!state.floating.empty()) {
        textwin_t *w = state.floating.front();
        state.floating.erase(state.floating.begin());
        monwin_view_destroy(w);
    }
    host_window_set_toolbar(state.frame, nullptr);
    host_window_set_menu(state.frame, nullptr);
    host_window_destroy(state.frame);
    state.frame = nullptr;
    state.console = nullptr;
    state.console_window = nullptr;
    state.memspace_window = nullptr;
}

host_window_t *monwin_frame(void)
{
    return state.frame;
}

console_t *monwin_console(void)
{
    return state.console;
}

textwin_t *monwin_console_window(void)
{
    return state.console_window;
}

console_t *monwin_monitor_console(void)
{
    return &state.monitor_console;
}

const host_menu_t *monwin_menu(void)
{
    return &menu_bar;
}

const host_toolbar_t *monwin_toolbar(void)
{
    return &toolbar;
}

const std::vector<textwin_t *> &monwin_floating(void)
{
    return state.floating;
}

int monwin_kind(const textwin_t *window)
{
    const int kind = monwin_view_kind(window);
    return kind != 0 ? kind : MONWIN_CONSOLE;
}

void monwin_update_frame_menu(void)
{
    set_item(CMD_CONSOLE_WINDOW, 1, state.console != nullptr);
    build_window_menu();
}

// ---- The windows -----------------------------------------------------------------------------

textwin_t *monwin_show_console(int open, int show, int x, int y, int width, int height)
{
    if (!open) {
        if (state.console != nullptr) {
            console_close_window(state.console);
        }
        return nullptr;
    }
    if (state.frame == nullptr) {
        return nullptr;
    }
    state.monitor_console.output_suspended = 0;
    if (state.console == nullptr) {
        textwin_t *window = nullptr;
        console_t *console =
            console_open_mdi_child("Monitor", &window, &console_owner, state.frame, show, x, y, width, height);
        state.console = console;
        state.console_window = window;
        if (console != nullptr) {
            console_resized(console);
            textwin_activate(window);
        }
        update_min_size();
        monwin_update_frame_menu();
    }
    return state.console_window;
}

void monwin_toggle_console(int open)
{
    monwin_show_console(open, HOST_SHOW_MAXIMIZED, 0, 0, 0, 0);
}

textwin_t *monwin_open_disassembly(void)
{
    textwin_t *w = state.frame != nullptr ? monwin_disassembly_create(state.frame) : nullptr;
    if (w != nullptr) {
        state.floating.insert(state.floating.begin(), w);
        textwin_activate(w);
    }
    return w;
}

textwin_t *monwin_open_registers(void)
{
    textwin_t *w = state.frame != nullptr ? monwin_registers_create(state.frame) : nullptr;
    if (w != nullptr) {
        state.floating.insert(state.floating.begin(), w);
        textwin_activate(w);
    }
    return w;
}

// The floating windows lie inside the frame's window here (they cannot stick out of it as an
// owned window could): a window that got too large for the frame, such as a register window
// with a long row, widens or heightens the frame so that all of it, its close box too, is seen.
void monwin_keep_inside_frame(textwin_t *window)
{
    if (state.frame == nullptr || window == nullptr || textwin_is_mdi_child(window)) {
        return;
    }
    textwin_placement_t place;
    textwin_get_placement(window, &place);
    int client_width = 0, client_height = 0;
    host_placement_t frame{};
    if (place.show != HOST_SHOW_NORMAL || host_window_client_size(state.frame, &client_width, &client_height) != 0
        || host_window_get_placement(state.frame, &frame) != 0 || frame.show != HOST_SHOW_NORMAL) {
        return;
    }
    const int grow_x = std::max(0, place.x + place.width - client_width);
    const int grow_y = std::max(0, place.y + place.height - client_height);
    if (grow_x == 0 && grow_y == 0) {
        return;
    }
    frame.width += grow_x;
    frame.height += grow_y;
    host_window_set_placement(state.frame, &frame);
    textwin_frame_resized(state.frame);
}

void monwin_close_view(textwin_t *window)
{
    auto it = std::find(state.floating.begin(), state.floating.end(), window);
    if (it != state.floating.end()) {
        state.floating.erase(it);
    }
    if (state.memspace_window == window) {
        monwin_memspace_window_activated(window, 0);
    }
    monwin_view_destroy(window);
}

// ---- Memory spaces -----------------------------------------------------------------------------

void monwin_update_memspace(textwin_t *window)
{
    const int memspace = monwin_view_memspace(window);
    const bool on = true_drives();
    set_item(CMD_COMPUTER, on, memspace == e_comp_space || !on);
    set_item(CMD_DRIVE8, on, on && memspace == e_disk8_space);
    set_item(CMD_DRIVE9, on, on && memspace == e_disk9_space);
    if (on) {
        std::string title = textwin_title(window).substr(0, 256);
        const size_t colon = title.find(':');
        title = colon != std::string::npos ? title.substr(0, colon + 1) : title + ":";
        title += lang_text(monwin_memspace_name(memspace));
        textwin_set_title(window, title.c_str());
    }
}

void monwin_memspace_window_activated(textwin_t *window, int active)
{
    if (active) {
        state.memspace_window = window;
        monwin_update_memspace(window);
    } else if (state.memspace_window == window) {
        state.memspace_window = nullptr;
        for (int id : {CMD_COMPUTER, CMD_DRIVE8, CMD_DRIVE9}) {
            set_item(id, 0, 0);
        }
    }
}

textwin_t *monwin_active_memspace_window(void)
{
    return state.memspace_window;
}

// ---- Commands and events ---------------------------------------------------------------------

namespace {

// A window the user opens covers none of the others, the console's output above all: it goes
// where there is room for it, else the windows are tiled side by side (the register windows
// in a strip along the top).
void place_beside_the_others(textwin_t *window)
{
    if (window == nullptr || textwin_place_free(window)) {
        return;
    }
    textwin_tile(state.frame, false);
    monwin_keep_inside_frame(window);
}

}  // namespace

void monwin_command(int id)
{
    switch (id) {
    case CMD_EXIT:
    case CMD_STOP_DEBUG:
        queue("x");
        break;
    case CMD_STEP_INTO:
        queue("z");
        break;
    case CMD_STEP_OVER:
        queue("n");
        break;
    case CMD_STEP_RETURN:
        queue("ret");
        break;
    case CMD_REGISTER_WINDOW:
        place_beside_the_others(monwin_open_registers());
        break;
    case CMD_DISASSEMBLY_WINDOW:
        place_beside_the_others(monwin_open_disassembly());
        break;
    case CMD_CONSOLE_WINDOW:
        monwin_toggle_console(state.console == nullptr);
        monwin_update_frame_menu();
        break;
    case CMD_COMPUTER:
    case CMD_DRIVE8:
    case CMD_DRIVE9:
        if (state.memspace_window != nullptr && true_drives()) {
            monwin_view_set_memspace(state.memspace_window, id);
        }
        break;
    case CMD_CASCADE:
        textwin_cascade(state.frame);
        break;
    case CMD_TILE_HORIZONTALLY:
        textwin_tile(state.frame, true);
        break;
    case CMD_TILE_VERTICALLY:
        textwin_tile(state.frame, false);
        break;
    case CMD_ARRANGE_ICONS:
        textwin_arrange_icons(state.frame);
        break;
    default:
        if (id >= CMD_FIRST_CHILD) {
            const std::vector<textwin_t *> list = listed_windows();
            const size_t k = static_cast<size_t>(id - CMD_FIRST_CHILD);
            if (k < list.size()) {
                if (textwin_get_show(list[k]) == HOST_SHOW_MINIMIZED) {
                    textwin_show_state(list[k], HOST_SHOW_NORMAL);
                }
                textwin_activate(list[k]);
            }
        }
        break;  // the greyed commands do nothing
    }
    build_window_menu();
}

int monwin_handle_event(const host_event_t *event)
{
    if (state.frame == nullptr) {
        return 0;
    }
    if (event->window == state.frame) {
        frame_event(event);
        return 1;
    }
    return textwin_handle_event(event);
}
