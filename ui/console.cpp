// The console list, opening and closing console windows, output with its wrapping and
// scrolling, the character writer, the cursor, the picture of the cells, line input and the
// log file. Editing, marks and resizing are in console_edit.cpp, the terminal console in
// console_terminal.cpp.
#include "ui/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "framework/lib.h"
#include "framework/translate.h"
#include "system/host.h"
#include "ui/console_private.h"
#include "ui/monwin.h"
#include "ui/textwin.h"
#include "ui/ui.h"

namespace {

const int TEXT_CANNOT_WRITE_LOG = 269;  // "Cannot write log file `%s'."

const uint32_t TEXT_COLOUR = 0x000000;
const uint32_t BACKGROUND = 0xffffff;

// Owns its entries, which console_init and console_close_all free. Windows and callers keep
// pointers to the objects themselves, so each is allocated on its own and an insertion here does
// not move it.
std::vector<console_private_t *> consoles;  // newest first

console_private_t *find(const char *title)
{
    for (console_private_t *p : consoles) {
        if (p->title == title) {
            return p;
        }
    }
    return nullptr;
}

// Rows are xmax cells apart, not console.width, because the buffer may be wider than what the
// window shows. With xmax 120 and a width of 81, cell (3, 2) is at index 243. x and y must already
// be inside the buffer.
char &cell(console_private_t *p, int x, int y)
{
    return p->buffer[static_cast<size_t>(y) * static_cast<size_t>(p->xmax) + static_cast<size_t>(x)];
}

// The end column and end row are exclusive. console_marked_text reads the same fields in the same
// three shapes, so the two must change together or the copied text differs from the inverted
// cells.
bool marked(const console_private_t *p, int x, int y)
{
    if (!p->mark_present) {
        return false;
    }
    if (p->block) {
        return x >= p->mark_xs && x < p->mark_xe && y >= p->mark_ys && y < p->mark_ye;
    }
    if (p->mark_ye - p->mark_ys <= 1) {
        return y == p->mark_ys && x >= p->mark_xs && x < p->mark_xe;
    }
    // A mark over several rows runs like text. With mark_ys 2, mark_ye 5, mark_xs 10 and mark_xe 4
    // it covers row 2 from column 10 on, all of row 3, and row 4 up to column 3.
    return (y == p->mark_ys && x >= p->mark_xs) || (y > p->mark_ys && y < p->mark_ye - 1)
           || (y == p->mark_ye - 1 && x < p->mark_xe);
}

void free_console(console_private_t *p)
{
    if (p->log != nullptr) {
        std::fclose(p->log);
    }
    delete p;
}

}  // namespace

console_private_t *console_private(const console_t *console)
{
    // A null result stands for the terminal console: console_out, console_in and console_close
    // hand the call to the console_terminal functions when they get it.
    return console != nullptr ? static_cast<console_private_t *>(console->private_data) : nullptr;
}

int console_init(void)
{
    for (console_private_t *p : consoles) {
        free_console(p);
    }
    consoles.clear();
    console_terminal_init();
    monwin_init();
    return 0;
}

void console_close_all(void)
{
    // The window goes before its console, because it was created with p as its data and its event
    // handler works on p. console_close does not touch the list, so the loop stays valid.
    for (console_private_t *p : consoles) {
        console_close(&p->console);
        free_console(p);
    }
    consoles.clear();
    console_terminal_close();
}

// ---- Opening and closing -------------------------------------------------------------------

console_t *console_open_mdi_child(const char *title, textwin_t **window, const console_owner_t *owner,
                                  host_window_t *frame, int show, int x, int y, int width, int height)
{
    (void)width;
    (void)height;
    if (title == nullptr) {
        title = "";
    }
    console_private_t *p = find(title);
    if (p == nullptr) {
        p = new console_private_t{};
        p->console.private_data = p;
        p->title = title;
        p->console.width = p->xmax = 80;
        p->console.height = p->ymax = 25;
        consoles.insert(consoles.begin(), p);
    }
    if (p->window != nullptr) {
        console_close(&p->console);  // one window per console
    }
    if (p->buffer.empty()) {
        p->buffer.assign(static_cast<size_t>(p->xmax) * static_cast<size_t>(p->ymax), ' ');
    }
    p->marking = false;
    p->mark_present = false;
    p->hide_count = 1;
    p->owner = owner;
    const host_text_metrics_t &m = textwin_metrics();
    p->cell_width = m.cell_width;
    p->cell_height = m.cell_height;
    p->window = textwin_create(frame, title, HOST_TEXT_CLOSE_BOX | HOST_TEXT_SIZABLE, true, console_window_event, p);
    // The console stays in the list without a window, so a later call with the same title tries
    // again with it.
    if (p->window == nullptr) {
        if (window != nullptr) {
            *window = nullptr;
        }
        return nullptr;
    }
    // The smallest size leaves room for 40 columns and 20 rows.
    textwin_set_min_extra(p->window, 40 * p->cell_width, 20 * p->cell_height);
    // The client area is exactly the console's size, at the place given.
    textwin_placement_t place{show == HOST_SHOW_MAXIMIZED ? HOST_SHOW_MAXIMIZED : HOST_SHOW_NORMAL, x, y, 0, 0};
    textwin_outer_of_client(HOST_TEXT_CLOSE_BOX | HOST_TEXT_SIZABLE, p->console.width * p->cell_width,
                            p->console.height * p->cell_height, &place.width, &place.height);
    textwin_set_placement(p->window, &place);
    if (place.show == HOST_SHOW_NORMAL) {
        // Below the smallest size the window keeps the console's size all the same.
        textwin_set_client_size(p->window, p->console.width * p->cell_width, p->console.height * p->cell_height);
    }
    console_repaint(p);
    p->console.can_stay_open = 1;
    if (window != nullptr) {
        *window = p->window;
    }
    return &p->console;
}

textwin_t *console_window(const console_t *console)
{
    console_private_t *p = console_private(console);
    return p != nullptr ? p->window : nullptr;
}

void console_close(console_t *console)
{
    console_private_t *p = console_private(console);
    if (p == nullptr) {
        console_terminal_close();
        return;
    }
    if (p->window != nullptr) {
        // The field is cleared first so that p->window no longer points at a window that is being
        // destroyed.
        textwin_t *w = p->window;
        p->window = nullptr;
        textwin_destroy(w);
    }
    p->marking = false;
}

void console_close_window(console_t *console)
{
    console_private_t *p = console_private(console);
    if (p == nullptr || p->window == nullptr) {
        return;
    }
    if (p->owner != nullptr && p->owner->closed != nullptr) {
        p->owner->closed(&p->console);
    }
    // Has to be decided before line_complete is set just below, otherwise a waiting console_in
    // would take this for a finished line and return its text instead of nullptr.
    if (p->in_input && !p->line_complete) {
        p->closed_while_waiting = true;
    }
    p->line_complete = true;
    console_set_input_line(p, "");
    console_close(&p->console);
}

// ---- The picture ---------------------------------------------------------------------------

void console_repaint(console_private_t *p)
{
    if (p->window == nullptr) {
        return;
    }
    // The window's cells are packed by the visible width and the buffer by xmax, so the two need
    // separate indexes.
    const int columns = p->console.width;
    const int rows = p->console.height;
    host_text_cell_t *cells = textwin_cells(p->window, columns, rows);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < columns; x++) {
            host_text_cell_t &c = cells[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
            c.ch = static_cast<uint8_t>(cell(p, x, y));
            // A marked cell shows inverted.
            const bool inverted = marked(p, x, y);
            c.fg = inverted ? BACKGROUND : TEXT_COLOUR;
            c.bg = inverted ? TEXT_COLOUR : BACKGROUND;
        }
    }
    host_text_view_t *view = textwin_view(p->window);
    view->cursor_column = p->cursor_x;
    view->cursor_row = p->cursor_y;
    view->cursor_divisor = p->hide_count == 0 ? (p->insert ? 2 : 4) : 0;
    textwin_publish(p->window);
}

void console_hide_cursor(console_private_t *p)
{
    // Hides are counted so that calls nest. The count is 1 after opening and console_in lowers it
    // to 0 while it waits; a console_out in that time takes it to 1 and back, and the cursor
    // returns by itself.
    p->hide_count++;
}

void console_show_cursor(console_private_t *p)
{
    if (p->hide_count > 0) {
        p->hide_count--;
    }
}

void console_remove_mark(console_private_t *p)
{
    // A finished mark goes as soon as something is written, as its cells may no longer hold the
    // marked text. One still being drawn with the mouse stays.
    if (!p->marking && p->mark_present) {
        p->mark_present = false;
    }
}

// ---- Output --------------------------------------------------------------------------------

void console_scroll(console_private_t *p)
{
    p->scroll_count++;
    const size_t row = static_cast<size_t>(p->xmax);
    // Moves every buffer row, also those below the window. At 80 x 25 this is 24 x 80 = 1920
    // bytes, and the last 80 become blanks. Source and destination overlap, hence memmove.
    std::memmove(p->buffer.data(), p->buffer.data() + row, row * static_cast<size_t>(p->ymax - 1));
    std::memset(p->buffer.data() + row * static_cast<size_t>(p->ymax - 1), ' ', row);
    if (p->cursor_y > 0) {
        p->cursor_y--;
    }
    // The input start stops at the top row when the input line scrolls off it.
    if (p->input_y > 0) {
        p->input_y--;
    }
}

void console_line_feed(console_private_t *p)
{
    p->cursor_y++;
    // The last visible row stays empty. With 25 rows, output reaching row 24 scrolls, and
    // console_scroll takes the cursor back to row 23.
    if (p->cursor_y >= p->console.height - 1) {
        console_scroll(p);
    }
}

void console_cursor_back(console_private_t *p)
{
    if (p->cursor_x > 0) {
        p->cursor_x--;
    } else {
        p->cursor_x = p->console.width - 1;
        if (p->cursor_y > 0) {
            p->cursor_y--;
        }
    }
}

void console_cursor_forward(console_private_t *p)
{
    p->cursor_x++;
    if (p->cursor_x >= p->console.width) {
        p->cursor_x = 0;
        console_line_feed(p);
    }
}

// Carriage return and line feed each start a new line, so "\r\n" moves down two rows. Control
// bytes other than these and backspace are ignored.
void console_put_char(console_private_t *p, unsigned char c)
{
    console_remove_mark(p);
    if (c >= 32) {
        cell(p, p->cursor_x, p->cursor_y) = static_cast<char>(c);
        console_cursor_forward(p);
    } else if (c == 8) {
        console_cursor_back(p);
        cell(p, p->cursor_x, p->cursor_y) = ' ';
    } else if (c == 13 || c == 10) {
        p->cursor_x = 0;
        console_line_feed(p);
    }
}

void console_write(console_private_t *p, const char *text)
{
    const char *s = text;
    while (*s != '\0') {
        // A run of characters that are printable as signed bytes, in pieces up to the
        // right edge.
        const char *run = s;
        while (*s != '\0' && static_cast<signed char>(*s) >= 32) {
            s++;
        }
        if (s > run) {
            console_remove_mark(p);
        }
        while (run < s) {
            // With 80 columns, the cursor at 70 and a run of 25, the first piece is 10 and fills
            // the row, the next is 15 and leaves the cursor at column 15. The minimum of 1 makes
            // each pass advance.
            const int room = p->console.width - p->cursor_x;
            const int piece = static_cast<int>(std::min<ptrdiff_t>(s - run, std::max(room, 1)));
            std::memcpy(&cell(p, p->cursor_x, p->cursor_y), run, static_cast<size_t>(piece));
            run += piece;
            p->cursor_x += piece;
            if (p->cursor_x >= p->console.width) {
                p->cursor_x = 0;
                console_line_feed(p);
            }
        }
        // Control characters and the bytes from 0x80 go to the character writer.
        while (*s != '\0' && static_cast<signed char>(*s) < 32) {
            console_put_char(p, static_cast<unsigned char>(*s));
            s++;
        }
    }
}

void console_log_write(console_private_t *p, const char *text)
{
    if (p->log == nullptr) {
        return;
    }
    const size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, p->log) == length && std::fflush(p->log) == 0) {
        return;
    }
    // Written no further: said once, and the log ends.
    std::fclose(p->log);
    // Cleared before the report, so that later output finds no log and neither writes to the
    // closed file nor repeats the message.
    p->log = nullptr;
    const char *format = translate_text(TEXT_CANNOT_WRITE_LOG);
    std::string message = format != nullptr && *format != '\0' ? format : "Cannot write log file `%s'.";
    // The path is put in as plain text and the result printed through "%s", so a percent sign in
    // it is not taken for a format.
    const size_t at = message.find("%s");
    if (at != std::string::npos) {
        message.replace(at, 2, p->log_path);
    }
    ui_error("%s", message.c_str());
}

int console_out(console_t *console, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = string_vformat(format, ap);
    va_end(ap);
    console_private_t *p = console_private(console);
    if (p == nullptr) {
        console_terminal_out(text);
        lib_free(text);
        return 0;
    }
    p->output_abort = false;
    console_log_write(p, text);
    console_hide_cursor(p);
    console_write(p, text);
    console_show_cursor(p);
    console_repaint(p);
    lib_free(text);
    return p->output_abort ? -1 : 0;
}

// ---- Input ---------------------------------------------------------------------------------

char *console_in(console_t *console, const char *prompt)
{
    console_private_t *p = console_private(console);
    if (p == nullptr) {
        return console_terminal_in(prompt);
    }
    if (p->window == nullptr) {
        return nullptr;
    }
    console_out(console, "%s", prompt != nullptr ? prompt : "");
    p->in_input = true;
    // The input begins where the prompt ended, so the prompt has to be written first. The editing
    // functions compute their screen positions from this start.
    p->input_x = p->cursor_x;
    p->input_y = p->cursor_y;
    p->insert = true;
    p->line_complete = false;
    p->closed_while_waiting = false;
    p->browse = 0;
    p->input_len = 0;
    p->input_pos = 0;
    console_show_cursor(p);
    console_repaint(p);
    // Every window keeps working while the line is awaited.
    while (!p->line_complete) {
        if (ui_pump_message() == 0 && !p->line_complete) {
            host_sleep_ms(10);
        }
    }
    console_hide_cursor(p);
    p->in_input = false;
    console_repaint(p);
    if (p->closed_while_waiting) {
        p->closed_while_waiting = false;
        return nullptr;
    }
    std::string line(p->input, static_cast<size_t>(p->input_len));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    // The keys echoed on the screen did not pass through console_out, so the line is logged here,
    // after the prompt that console_out logged.
    console_log_write(p, (line + "\n").c_str());
    if (!line.empty()) {
        // history_fill is the next slot to write, so the newest line is one slot before it, and a
        // full ring overwrites its oldest entry. Empty lines are not stored.
        p->history[p->history_fill] = line;
        p->history_fill = (p->history_fill + 1) % CONSOLE_HISTORY;
    }
    return lib_strdup(line.c_str());
}

void console_end_input(console_t *console)
{
    console_private_t *p = console_private(console);
    if (p != nullptr) {
        // Only sets the flag; the loop in console_in notices it and returns what has been typed so
        // far.
        p->line_complete = true;
    }
}
