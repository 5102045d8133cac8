// The disassembly and register windows: floating text windows of the monitor's frame. A
// disassembly window shows its model's lines (platform-free, monitor/mon_disassembly.h) in
// the colours of their flags, scrolls, and sets and clears breakpoints from its popup menu or
// a click; a register window shows the registers of its memory space in one row with the
// values changed since the monitor was left last in red.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "monitor/mon_disassembly.h"
#include "system/host.h"
#include "ui/lang.h"
#include "ui/monwin.h"
#include "ui/textwin.h"

namespace {

// Colours are written 0xRRGGBB, so RED has its bits in the top byte and BLUE in the lowest.
const uint32_t BLACK = 0x000000;
const uint32_t WHITE = 0xffffff;
const uint32_t RED = 0xff0000;
const uint32_t YELLOW = 0xffff00;
const uint32_t BLUE = 0x0000ff;
const uint32_t TEAL = 0x008080;

// PC key numbers of the keys that scroll.
enum { KEY_UP = 90, KEY_PAGE_UP = 91, KEY_DOWN = 95, KEY_PAGE_DOWN = 96 };

// Commands of the popup menu.
enum {
    // The three memory space commands double as the id that monwin_view_set_memspace takes, so
    // their numbers have to agree with what its other callers pass.
    CMD_COMPUTER = 312,
    CMD_DRIVE8 = 313,
    CMD_DRIVE9 = 314,
    CMD_GOTO_PC = 320,
    CMD_GOTO_ADDRESS = 321,
    CMD_SET_BREAKPOINT = 322,
    CMD_UNSET_BREAKPOINT = 323,
    CMD_ENABLE_BREAKPOINT = 324,
    CMD_DISABLE_BREAKPOINT = 325,
};

// One monitor view. The kind decides which fields count: a disassembly window keeps its memory
// space in its model, a register window in memspace along with the values it compares against.
struct view_t {
    int kind;                      // MONWIN_DISASSEMBLY or MONWIN_REGISTERS
    textwin_t *window;
    int memspace;                  // register windows: 1 computer, 2 drive 8, 3 drive 9
    bool have_saved;               // register windows: values to compare with
    // Values in the order of the register list, matched by position and not by name.
    std::vector<int> saved;
    // Null in a register window, which is why monwin_view_destroy tests it before freeing.
    mon_disassembly_t *model;      // disassembly windows
    // The popup record points into this vector, so both live in the view and the menu stays valid
    // after popup() has returned, until the next menu is built.
    std::vector<host_menu_item_t> popup_items;
    host_menu_t popup;
};

// The open views, each owned through its plain pointer: new_view adds one, monwin_view_destroy
// takes it out and deletes it.
std::vector<view_t *> views;

// Finds the view by comparing window pointers; null means that the window is not one of these
// views or has been destroyed already.
view_t *view_of(const textwin_t *window)
{
    for (view_t *v : views) {
        if (v->window == window) {
            return v;
        }
    }
    return nullptr;
}

int cell_width(void)
{
    return textwin_metrics().cell_width;
}

int cell_height(void)
{
    return textwin_metrics().cell_height;
}

// Writes the text one byte per cell and drops what falls left or right of the row, so a long line
// cannot run into the next row of the cell array. The row has to hold `columns` cells.
void put_text(host_text_cell_t *row, int columns, int column, const char *text, uint32_t fg, uint32_t bg)
{
    for (int i = 0; text[i] != '\0'; i++) {
        if (column + i >= 0 && column + i < columns) {
            row[column + i] = host_text_cell_t{static_cast<uint8_t>(text[i]), fg, bg};
        }
    }
}

// ---- Disassembly windows -------------------------------------------------------------------

void colours_of(uint8_t flags, uint32_t *fg, uint32_t *bg)
{
    const bool breakpoint = (flags & MDDPC_SET_BREAKPOINT) != 0;
    const bool enabled = (flags & MDDPC_BREAK_ENABLED) != 0;
    // The row of the program counter is white on blue, or on teal with an enabled breakpoint; a
    // disabled breakpoint does not show there. Elsewhere an enabled breakpoint is red, a disabled
    // one yellow.
    if (flags & MDDPC_SET_PC) {
        *fg = WHITE;
        *bg = breakpoint && enabled ? TEAL : BLUE;
    } else {
        *fg = BLACK;
        *bg = breakpoint ? (enabled ? RED : YELLOW) : WHITE;
    }
}

// Fetches the lines from the model anew each time, turns each into a row of cells and publishes
// the result. The lines belong to this function once fetched, so every path through it frees them.
void paint_disassembly(view_t *v)
{
    int width = 0, height = 0;
    textwin_client_size(v->window, &width, &height);
    // One row more than fits is drawn so that a partly visible row at the bottom is filled, and
    // the columns are rounded up for the same reason. With cells of 8 x 16, a client area of 300 x
    // 300 gives 18 full rows, 19 drawn rows and 38 columns. The model gets both row counts.
    const int full_rows = height / cell_height();
    const int rows = full_rows + 1;
    const int columns = (width + cell_width() - 1) / cell_width();
    host_text_cell_t *cells = textwin_cells(v->window, columns, rows);
    mon_disassembly_line_t *line = mon_disassembly_get_lines(v->model, rows, full_rows);
    for (int i = 0; i < rows; i++) {
        uint32_t fg = BLACK, bg = WHITE;
        const char *text = "";
        // When the model hands out fewer lines than there are rows, the rest become blank white
        // rows.
        if (line != nullptr) {
            colours_of(line->flags, &fg, &bg);
            text = line->text;
        }
        host_text_cell_t *row = cells + static_cast<size_t>(i) * static_cast<size_t>(columns);
        // The rest of the row in the line's background.
        for (int x = 0; x < columns; x++) {
            row[x] = host_text_cell_t{' ', fg, bg};
        }
        put_text(row, columns, 0, text, fg, bg);
        if (line != nullptr) {
            // The link is read before the node is freed; the text is an allocation of its own and
            // goes first.
            mon_disassembly_line_t *next = line->next;
            lib_free(line->text);
            lib_free(line);
            line = next;
        }
    }
    // Frees lines beyond the last drawn row, should the list be longer than asked for.
    while (line != nullptr) {
        mon_disassembly_line_t *next = line->next;
        lib_free(line->text);
        lib_free(line);
        line = next;
    }
    host_text_view_t *view = textwin_view(v->window);
    view->cursor_divisor = 0;
    // The scroll range covers the 16-bit address space and the position is the model's start
    // address, so a position that comes back as a scroll value can be used as an address directly.
    view->scroll_range = 0x10000;
    view->scroll_position = v->model->start;
    textwin_publish(v->window);
}

// Carries out a command of the popup menu, whether chosen there or run directly as a default item,
// and repaints in any case because the model may have moved or its breakpoints changed.
void disassembly_command(view_t *v, int id)
{
    switch (id) {
    case CMD_COMPUTER:
    case CMD_DRIVE8:
    case CMD_DRIVE9:
        // This call already repaints the window; the jump to the program counter of the new space
        // comes after it, so the paint at the end is still needed.
        monwin_view_set_memspace(v->window, id);
        mon_disassembly_goto_pc(v->model);
        break;
    case CMD_GOTO_PC:
        mon_disassembly_goto_pc(v->model);
        break;
    case CMD_SET_BREAKPOINT:
        mon_disassembly_set_breakpoint(v->model);
        break;
    case CMD_UNSET_BREAKPOINT:
        mon_disassembly_unset_breakpoint(v->model);
        break;
    case CMD_ENABLE_BREAKPOINT:
        mon_disassembly_enable_breakpoint(v->model);
        break;
    case CMD_DISABLE_BREAKPOINT:
        mon_disassembly_disable_breakpoint(v->model);
        break;
    default:
        break;  // "goto address" has nothing to do yet
    }
    paint_disassembly(v);
}

// The popup menu of the row under the pointer; with default_only its default item is
// carried out at once instead.
void popup(view_t *v, int x, int y, bool default_only)
{
    // The pointer position becomes a column and a row of cells, with negative coordinates taken as
    // 0. The model answers with two bit sets: the items to offer for that row and the default
    // item.
    int items = 0, default_item = 0;
    mon_disassembly_get_popup_flags(v->model, std::max(0, x) / cell_width(), std::max(0, y) / cell_height(), &items,
                                    &default_item);
    // Ties each breakpoint bit of the model to its command and its text; the default action and
    // the menu both go through this table.
    static const struct {
        int bit, id;
        const char *text;
    } breakpoint_items[] = {
        {MDDPC_SET_BREAKPOINT_ITEM, CMD_SET_BREAKPOINT, "&set breakpoint"},
        {MDDPC_UNSET_BREAKPOINT_ITEM, CMD_UNSET_BREAKPOINT, "&unset breakpoint"},
        {MDDPC_ENABLE_BREAKPOINT_ITEM, CMD_ENABLE_BREAKPOINT, "&enable breakpoint"},
        {MDDPC_DISABLE_BREAKPOINT_ITEM, CMD_DISABLE_BREAKPOINT, "&disable breakpoint"},
    };
    // The first entry whose bit is set is run and the search ends there, so at most one command is
    // carried out. Without a default item nothing happens, not even a repaint.
    if (default_only) {
        for (const auto &item : breakpoint_items) {
            if (default_item & item.bit) {
                disassembly_command(v, item.id);
                return;
            }
        }
        return;
    }
    // Clearing comes first because the vector still holds the entries of the menu opened before.
    v->popup_items.clear();
    v->popup_items.push_back({lang_text("go&to PC"), CMD_GOTO_PC, nullptr, 0, 1});
    v->popup_items.push_back({lang_text("&goto address"), CMD_GOTO_ADDRESS, nullptr, 0, 1});
    // An entry with neither text nor command parts the groups of the menu.
    v->popup_items.push_back({nullptr, 0, nullptr, 0, 1});
    for (const auto &item : breakpoint_items) {
        if (items & item.bit) {
            v->popup_items.push_back({lang_text(item.text), item.id, nullptr, 0, 1});
        }
    }
    // The three memory spaces are listed together as soon as one of their bits is set; the last
    // field of each entry carries whether its own bit was among them.
    if (items & (MDDPC_COMPUTER_ITEM | MDDPC_DRIVE8_ITEM | MDDPC_DRIVE9_ITEM)) {
        v->popup_items.push_back({nullptr, 0, nullptr, 0, 1});
        v->popup_items.push_back({lang_text("&Computer"), CMD_COMPUTER, nullptr, 0, (items & MDDPC_COMPUTER_ITEM) != 0});
        v->popup_items.push_back({lang_text("Drive &8"), CMD_DRIVE8, nullptr, 0, (items & MDDPC_DRIVE8_ITEM) != 0});
        v->popup_items.push_back({lang_text("Drive &9"), CMD_DRIVE9, nullptr, 0, (items & MDDPC_DRIVE9_ITEM) != 0});
    }
    // The pointer is taken only after the last push_back, as a growing vector may move its
    // entries.
    v->popup.items = v->popup_items.data();
    v->popup.count = static_cast<int>(v->popup_items.size());
    host_text_window_popup(textwin_host(v->window), &v->popup, x, y);
}

// Codes 1 to 4 are steps, sent by the keys as line up, line down, page up and page down; code 5
// goes to the address in value. Other codes leave without a repaint.
void disassembly_scroll(view_t *v, int code, int value)
{
    if (code >= 1 && code <= 4) {
        mon_disassembly_scroll(v->model, code);
    } else if (code == 5) {
        // The cast keeps the address within 16 bits: 0x10000, the end of the scroll range, becomes
        // 0.
        mon_disassembly_scroll_to(v->model, static_cast<uint16_t>(value));
    } else {
        return;
    }
    paint_disassembly(v);
}

// ---- Register windows ----------------------------------------------------------------------

// Columns of a register's value.
int value_columns(const mon_reg_list_t *r)
{
    // A flags register shows one digit per bit, so its size in bits is its width; the others show
    // two hex digits for 8 bits and four for 16.
    if (r->flags) {
        return r->size;
    }
    if (r->size == 8) {
        return 2;
    }
    if (r->size == 16) {
        return 4;
    }
    // A register of another size gets the width of its name, and paint_registers writes no value
    // under it.
    return static_cast<int>(std::strlen(r->name));
}

// Columns of a register's place: its value, or its name where that is longer (a name such as
// "R10" over a two-digit value), so that the names stand apart.
int register_columns(const mon_reg_list_t *r)
{
    return std::max(value_columns(r), static_cast<int>(std::strlen(r->name)));
}

// Each register takes its columns and one blank after it. A 16-bit "PC" and an 8-bit "A" make 4 +
// 1 + 2 + 1 = 8; the blank after the last one is taken off again where the window's width is
// worked out.
int total_columns(const mon_reg_list_t *list)
{
    int total = 0;
    for (const mon_reg_list_t *r = list; r != nullptr; r = r->next) {
        total += register_columns(r) + 1;
    }
    return total;
}

// Draws two rows, the names above and the values below. The window is fitted to the register list
// first, and since that resize leads back here through view_event and paint, the outer call can
// stop once the size is right.
void paint_registers(view_t *v)
{
    mon_reg_list_t *list = monitor_register_list_get(v->memspace);
    int total = total_columns(list);
    const int want_width = std::max(0, total - 1) * cell_width();
    const int want_height = 2 * cell_height();
    int width = 0, height = 0;
    textwin_client_size(v->window, &width, &height);
    if (list != nullptr && (width != want_width || height != want_height)) {
        // Sized to fit the row exactly and shown anew, everything as changed; the resize
        // paints it.
        lib_free(list);
        // Has to be cleared before the resize, because the paint which the resize brings about
        // already reads it.
        v->have_saved = false;
        textwin_set_client_size(v->window, want_width, want_height);
        monwin_keep_inside_frame(v->window);
        textwin_client_size(v->window, &width, &height);
        if (width == want_width && height == want_height) {
            return;
        }
        // A window that cannot take that size shows the row as it is.
        list = monitor_register_list_get(v->memspace);
        total = total_columns(list);
    }
    if (!v->have_saved) {
        // Nothing to compare with: every value shows as changed.
        v->saved.clear();
        for (const mon_reg_list_t *r = list; r != nullptr; r = r->next) {
            // The complement differs from the value in every bit, so the comparison below marks
            // the whole value, and each single flag, as changed.
            v->saved.push_back(~r->val);
        }
        v->have_saved = true;
    }
    // At least one column is asked for, so that an empty register list still gives a valid, blank
    // pair of rows.
    host_text_cell_t *cells = textwin_cells(v->window, std::max(total, 1), 2);
    const int columns = std::max(total, 1);
    for (int i = 0; i < 2 * columns; i++) {
        cells[i] = host_text_cell_t{' ', BLACK, WHITE};
    }
    int column = 0;
    size_t index = 0;
    for (const mon_reg_list_t *r = list; r != nullptr; r = r->next, index++) {
        // Exclusive or leaves the changed bits set, which lets flags be coloured one by one. A
        // register with no saved value at its position counts as unchanged.
        const int changed = index < v->saved.size() ? (r->val ^ v->saved[index]) : 0;
        const int columns_used = register_columns(r);
        // The value right-aligned under a longer name.
        const int value_at = column + columns_used - value_columns(r);
        char text[16];
        if (r->flags) {
            for (int bit = 0; bit < r->size; bit++) {
                // The highest bit is drawn first: with a size of 8, the first mask is 128 and the
                // last is 1.
                const int mask = 1 << (r->size - 1 - bit);
                text[0] = (r->val & mask) ? '1' : '0';
                text[1] = '\0';
                put_text(cells + columns, columns, value_at + bit, text, (changed & mask) ? RED : BLACK, WHITE);
            }
        } else if (r->size == 8 || r->size == 16) {
            std::snprintf(text, sizeof text, r->size == 8 ? "%02X" : "%04X", static_cast<unsigned int>(r->val) & 0xffff);
            put_text(cells + columns, columns, value_at, text, changed != 0 ? RED : BLACK, WHITE);
        }
        // The name is centred over its place, with an odd column left over on the right: "PC" over
        // four digits starts at column 1.
        put_text(cells, columns, column + (columns_used - static_cast<int>(std::strlen(r->name))) / 2, r->name, BLACK,
                 WHITE);
        column += columns_used + 1;
    }
    lib_free(list);
    textwin_view(v->window)->cursor_divisor = 0;
    textwin_publish(v->window);
}

// Makes the present values the ones later paints compare with. A view that has not been painted
// yet has nothing to replace and keeps its state, so its first paint still shows each value as
// changed.
void save_registers(view_t *v)
{
    if (!v->have_saved) {
        return;
    }
    mon_reg_list_t *list = monitor_register_list_get(v->memspace);
    size_t index = 0;
    // The loop also stops at the end of the saved values, as the list may be longer now than when
    // it was painted.
    for (const mon_reg_list_t *r = list; r != nullptr && index < v->saved.size(); r = r->next, index++) {
        v->saved[index] = r->val;
    }
    lib_free(list);
}

// ---- Both ----------------------------------------------------------------------------------

void paint(view_t *v)
{
    // A minimized window is left alone; painting registers could otherwise try to resize it to fit
    // its row.
    if (textwin_get_show(v->window) == HOST_SHOW_MINIMIZED) {
        return;
    }
    if (v->kind == MONWIN_DISASSEMBLY) {
        paint_disassembly(v);
    } else {
        paint_registers(v);
    }
}

// Receives the events of both kinds of window, with the view as the window's data. Keys,
// scrolling, mouse and commands act on disassembly windows only; a register window reacts to
// closing, activation and resizing.
void view_event(textwin_t *window, const host_event_t *event)
{
    auto *v = static_cast<view_t *>(textwin_data(window));
    switch (event->kind) {
    case HOST_EVENT_CLOSE:
        // The view must not be touched after this call, hence the return instead of a break.
        monwin_close_view(window);
        return;  // gone
    case HOST_EVENT_ACTIVATE:
        monwin_memspace_window_activated(window, event->value);
        break;
    case HOST_EVENT_KEY_DOWN:
        if (v->kind == MONWIN_DISASSEMBLY) {
            switch (event->code) {
            case KEY_PAGE_UP: disassembly_scroll(v, 3, 0); break;
            case KEY_PAGE_DOWN: disassembly_scroll(v, 4, 0); break;
            case KEY_UP: disassembly_scroll(v, 1, 0); break;
            case KEY_DOWN: disassembly_scroll(v, 2, 0); break;
            default: break;
            }
        }
        break;
    case HOST_EVENT_SCROLL:
        if (v->kind == MONWIN_DISASSEMBLY) {
            disassembly_scroll(v, event->code, event->value);
        }
        break;
    case HOST_EVENT_MOUSE_BUTTON:
        // Only events with a value other than 0 count. Button code 1 runs the default item of the
        // row, any other code opens the menu.
        if (v->kind == MONWIN_DISASSEMBLY && event->value) {
            popup(v, event->dx, event->dy, event->code == 1);
        }
        break;
    case HOST_EVENT_COMMAND:
        if (v->kind == MONWIN_DISASSEMBLY) {
            disassembly_command(v, event->code);
        }
        break;
    case HOST_EVENT_RESIZE:
        paint(v);
        break;
    default:
        break;
    }
}

// Creates the window with the view as its data and enters it in the list. When the window cannot
// be made the view is deleted and null returned, with the list unchanged.
view_t *new_view(host_window_t *frame, int kind, const char *title, int style)
{
    auto *v = new view_t{};
    v->kind = kind;
    v->memspace = e_comp_space;
    v->window = textwin_create(frame, title, style, false, view_event, v);
    if (v->window == nullptr) {
        delete v;
        return nullptr;
    }
    views.push_back(v);
    return v;
}

}  // namespace

textwin_t *monwin_disassembly_create(host_window_t *frame)
{
    view_t *v = new_view(frame, MONWIN_DISASSEMBLY, lang_text("Disassembly"),
                         HOST_TEXT_CLOSE_BOX | HOST_TEXT_SIZABLE | HOST_TEXT_SCROLLBAR);
    if (v == nullptr) {
        return nullptr;
    }
    // The model is there before the window is placed, because a resize event paints through it.
    v->model = mon_disassembly_new();
    mon_disassembly_scroll(v->model, 0);
    textwin_placement_t place{HOST_SHOW_NORMAL, 0, 0, 300, 300};
    textwin_set_placement(v->window, &place);
    paint(v);
    return v->window;
}

textwin_t *monwin_registers_create(host_window_t *frame)
{
    view_t *v = new_view(frame, MONWIN_REGISTERS, lang_text("Register"), HOST_TEXT_CLOSE_BOX);
    if (v == nullptr) {
        return nullptr;
    }
    // The size given here is provisional: the first paint fits the window to its registers.
    textwin_placement_t place{HOST_SHOW_NORMAL, 30, 100, 100, 100};
    textwin_set_placement(v->window, &place);
    paint(v);
    return v->window;
}

void monwin_view_destroy(textwin_t *window)
{
    view_t *v = view_of(window);
    if (v == nullptr) {
        return;
    }
    // Taken out of the list first, so view_of no longer finds a view that is being torn down. The
    // view itself is deleted after the window, which holds it as its data.
    views.erase(std::find(views.begin(), views.end(), v));
    if (v->model != nullptr) {
        mon_disassembly_free(v->model);
    }
    textwin_destroy(window);
    delete v;
}

// Gives 0 for a window that is not one of these views, so it can be asked about any text window.
int monwin_view_kind(const textwin_t *window)
{
    const view_t *v = view_of(window);
    return v != nullptr ? v->kind : 0;
}

// Brings only the model up to date and paints nothing; monwin_view_repaint does that. Register
// windows need no step here since they read their registers on each paint. The window has to be in
// the list, as for the functions below.
void monwin_view_refresh(textwin_t *window)
{
    view_t *v = view_of(window);
    if (v->kind == MONWIN_DISASSEMBLY) {
        mon_disassembly_update(v->model);
    }
}

void monwin_view_save(textwin_t *window)
{
    view_t *v = view_of(window);
    if (v->kind == MONWIN_REGISTERS) {
        save_registers(v);
    }
}

void monwin_view_repaint(textwin_t *window)
{
    paint(view_of(window));
}

void monwin_view_set_memspace(textwin_t *window, int id)
{
    view_t *v = view_of(window);
    // Any id other than the two drive commands selects the computer.
    const int memspace = id == CMD_DRIVE8 ? e_disk8_space : id == CMD_DRIVE9 ? e_disk9_space : e_comp_space;
    if (v->kind == MONWIN_DISASSEMBLY) {
        mon_disassembly_set_memspace(v->model, memspace);
    } else {
        v->memspace = memspace;
    }
    monwin_update_memspace(window);
    paint(v);
}

// Asks the model for a disassembly window, because the memspace field of such a view keeps its
// initial value.
int monwin_view_memspace(const textwin_t *window)
{
    const view_t *v = view_of(window);
    return v->kind == MONWIN_DISASSEMBLY ? mon_disassembly_get_memspace(v->model) : v->memspace;
}

const char *monwin_memspace_name(int memspace)
{
    static const char *const names[] = {"", "Computer", "Drive 8", "Drive 9", "Drive 10", "Drive 11"};
    // Space 0 and numbers outside 1 to 5 give an empty name, so the result can be used without a
    // null test.
    return memspace >= 1 && memspace <= 5 ? names[memspace] : "";
}
