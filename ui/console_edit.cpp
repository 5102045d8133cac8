// What the user does in a console window: the editing keys and typed characters of a line
// request with the history, marks made with the mouse and their copy to the clipboard, the
// log switched on and off, resizing that keeps the text, and closing.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "system/host.h"
#include "ui/console_private.h"
#include "ui/textwin.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace {

// PC key numbers of the editing keys.
enum {
    KEY_HOME = 89,
    KEY_UP = 90,
    KEY_LEFT = 92,
    KEY_RIGHT = 93,
    KEY_END = 94,
    KEY_DOWN = 95,
    KEY_INSERT = 97,
    KEY_DELETE = 98,
};

// The user interface's log file selector, with the name of the file it opened (for the
// report when the log cannot be written).
FILE *select_log_file(host_window_t *owner, std::string *path)
{
    FILE *f = ui_save_console_log(owner);
    if (f != nullptr) {
        char name[4096];
        // The selector returns only the open file, so its name is read back through the
        // descriptor's link under /proc. readlink writes no terminator and returns -1 on failure;
        // the length is therefore passed on, and a failure leaves the path empty.
        const std::string link = "/proc/self/fd/" + std::to_string(fileno(f));
        const ssize_t n = readlink(link.c_str(), name, sizeof name - 1);
        path->assign(name, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return f;
}

console_log_selector_t log_selector = select_log_file;

char &cell(const console_private_t *p, int x, int y)
{
    auto *q = const_cast<console_private_t *>(p);
    return q->buffer[static_cast<size_t>(y) * static_cast<size_t>(p->xmax) + static_cast<size_t>(x)];
}

// The cursor stays inside the rows that may be written (above the last visible one).
void clamp_cursor(console_private_t *p)
{
    p->cursor_x = std::clamp(p->cursor_x, 0, p->console.width - 1);
    p->cursor_y = std::clamp(p->cursor_y, 0, std::max(0, p->console.height - 2));
}

// The cursor at an offset into the input line, the columns carried into rows.
void cursor_to_input(console_private_t *p, int offset)
{
    // With a width of 80, input_x 10 and offset 75 the column is 85, so the cursor goes to column
    // 5 of the next row.
    const int column = p->input_x + offset;
    p->cursor_y = p->input_y + column / p->console.width;
    p->cursor_x = column % p->console.width;
    clamp_cursor(p);
}

void history_line(console_private_t *p, int offset)
{
    // history_fill - 1 is the newest line and offset counts back from there. Adding the size keeps
    // the dividend positive: with 20 slots, fill 2 and offset 5 the sum is 37, which gives slot
    // 17. An empty slot shows as an empty line.
    const std::optional<std::string> &entry = p->history[(p->history_fill - offset + 2 * CONSOLE_HISTORY) % CONSOLE_HISTORY];
    console_set_input_line(p, entry ? entry->c_str() : "");
}

// Keys act only during a line request. Those that move keep input_pos, the index into the text,
// and the screen cursor in step, since typing uses both.
void key_down(console_private_t *p, int key)
{
    if (!p->in_input || p->line_complete) {
        return;
    }
    console_hide_cursor(p);
    switch (key) {
    case KEY_END:
        cursor_to_input(p, p->input_len);
        p->input_pos = p->input_len;
        break;
    case KEY_HOME:
        cursor_to_input(p, 0);
        p->input_pos = 0;
        break;
    case KEY_LEFT:
        if (p->input_pos > 0) {
            p->input_pos--;
            console_cursor_back(p);
        }
        break;
    case KEY_RIGHT:
        if (p->input_pos < p->input_len) {
            p->input_pos++;
            console_cursor_forward(p);
        }
        break;
    case KEY_UP:
        // browse is the number of steps back from the newest line, 0 when not browsing. Up stops
        // at the oldest line, where the next slot is empty or the ring has been walked once.
        if (p->browse < CONSOLE_HISTORY) {
            const int offset = p->browse + 1;
            if (p->history[(p->history_fill - offset + CONSOLE_HISTORY) % CONSOLE_HISTORY]) {
                p->browse = offset;
                history_line(p, offset);
            }
        }
        break;
    case KEY_DOWN:
        if (p->browse < 2) {
            p->browse = 0;
            console_set_input_line(p, "");
        } else {
            p->browse--;
            history_line(p, p->browse);
        }
        break;
    case KEY_INSERT:
        p->insert = !p->insert;
        break;
    case KEY_DELETE:
        if (p->input_pos < p->input_len) {
            std::memmove(p->input + p->input_pos, p->input + p->input_pos + 1,
                         static_cast<size_t>(p->input_len - p->input_pos - 1));
            p->input_len--;
        }
        console_redraw_input(p);
        break;
    default:
        break;
    }
    console_show_cursor(p);
}

void copy_mark(console_private_t *p)
{
    if (host_clipboard_set(console_marked_text(p).c_str()) != 0) {
        ui_error("%s", "Cannot copy the marked text to the clipboard.");
    }
}

void toggle_log(console_private_t *p)
{
    if (p->log != nullptr) {
        std::fclose(p->log);
        p->log = nullptr;
        return;
    }
    std::string path;
    FILE *f = log_selector(p->window != nullptr ? textwin_host(p->window) : nullptr, &path);
    if (f != nullptr) {
        p->log = f;
        p->log_path = path;
    }
}

void typed(console_private_t *p, unsigned char c)
{
    console_hide_cursor(p);
    // Only the editing branches need a line request; copying, the log switch and Esc work at other
    // times too.
    const bool reading = p->in_input && !p->line_complete;
    if (c == 3) {
        if (p->mark_present) {
            copy_mark(p);
        }
    } else if (c == 8) {
        if (reading && p->input_pos > 0) {
            // In the middle of the line the tail moves left: "abcd" at input_pos 2 becomes "acd".
            // The redraw puts the cursor back where it was, so the step back comes after it. At
            // the end of the line the character writer blanks the single cell itself.
            if (p->input_pos < p->input_len) {
                std::memmove(p->input + p->input_pos - 1, p->input + p->input_pos,
                             static_cast<size_t>(p->input_len - p->input_pos));
                p->input_len--;
                console_redraw_input(p);
                console_cursor_back(p);
            } else {
                console_put_char(p, 8);
                p->input_len--;
            }
            p->input_pos--;
        }
    } else if (c == 12) {
        toggle_log(p);
    } else if (c == 13) {
        if (reading) {
            // The line ends where it ends, wherever the cursor is in it.
            cursor_to_input(p, p->input_len);
            p->line_complete = true;
            p->input[p->input_len] = '\0';
            console_put_char(p, 13);
            // Keys that arrive before console_in resumes are no longer taken as part of this line.
            p->in_input = false;
        }
    } else if (c == 27) {
        p->output_abort = true;
    } else if (c >= 32 && c <= 127 && reading && p->input_len < CONSOLE_INPUT_MAX) {
        if (p->insert) {
            // Opens a gap first. With "abc", input_pos 1 and an X the buffer becomes "abbc", and
            // the redraw shows the tail in its new place; then X replaces the first b in the
            // buffer and on the screen, and writing it moves the cursor on. input_len grows before
            // the redraw so that the last character is drawn too.
            std::memmove(p->input + p->input_pos + 1, p->input + p->input_pos,
                         static_cast<size_t>(p->input_len - p->input_pos));
            p->input_len++;
            console_redraw_input(p);
            p->input[p->input_pos] = static_cast<char>(c);
            p->input_pos++;
            console_put_char(p, c);
        } else {
            p->input[p->input_pos] = static_cast<char>(c);
            p->input_pos++;
            console_put_char(p, c);
            p->input_len = std::max(p->input_len, p->input_pos);
        }
    }
    console_show_cursor(p);
}

// ---- Marks ---------------------------------------------------------------------------------

void cell_at(const console_private_t *p, int px, int py, int *column, int *row)
{
    *column = std::max(0, px) / p->cell_width;
    *row = std::max(0, py) / p->cell_height;
}

// The mark from the anchor to the cell under the pointer, clamped to the client area.
void mark_to(console_private_t *p, int px, int py)
{
    int cw = 0, ch = 0;
    textwin_client_size(p->window, &cw, &ch);
    // A drag can leave the window, so the pointer is first pulled back to the client area. The
    // cell is then limited as well, because the client area can be larger than the grid.
    px = std::clamp(px, 0, std::max(0, cw - 1));
    py = std::clamp(py, 0, std::max(0, ch - 1));
    int c, r;
    cell_at(p, px, py, &c, &r);
    c = std::min(c, p->console.width - 1);
    r = std::min(r, p->console.height - 1);
    if (p->block) {
        // Both axes are sorted and the ends are exclusive: anchor (10, 5) and pointer (4, 7) give
        // mark_xs 4, mark_xe 11, mark_ys 5 and mark_ye 8.
        p->mark_xs = std::min(c, p->anchor_x);
        p->mark_xe = std::max(c, p->anchor_x) + 1;
        p->mark_ys = std::min(r, p->anchor_y);
        p->mark_ye = std::max(r, p->anchor_y) + 1;
    } else if (r > p->anchor_y) {
        // Downwards the mark starts at the anchor. mark_xe may be smaller than mark_xs, since the
        // two belong to different rows.
        p->mark_xs = p->anchor_x;
        p->mark_ys = p->anchor_y;
        p->mark_xe = c + 1;
        p->mark_ye = r + 1;
    } else if (r == p->anchor_y) {
        p->mark_xs = std::min(c, p->anchor_x);
        p->mark_xe = std::max(c, p->anchor_x) + 1;
        p->mark_ys = r;
        p->mark_ye = r + 1;
    } else {
        p->mark_xs = c;
        p->mark_ys = r;
        p->mark_xe = p->anchor_x + 1;
        p->mark_ye = p->anchor_y + 1;
    }
}

void mouse_button(console_private_t *p, const host_event_t *e)
{
    if (e->value) {
        if (p->marking) {
            return;
        }
        p->marking = true;
        p->mark_present = true;
        p->block = e->code == 2;
        int c, r;
        cell_at(p, e->dx, e->dy, &c, &r);
        p->anchor_x = std::min(c, p->console.width - 1);
        p->anchor_y = std::min(r, p->console.height - 1);
        p->mark_xs = p->anchor_x;
        p->mark_xe = p->anchor_x + 1;
        p->mark_ys = p->anchor_y;
        p->mark_ye = p->anchor_y + 1;
    } else if (p->marking) {
        mark_to(p, e->dx, e->dy);
        // mark_present stays set, so the mark remains visible and can be copied until the next
        // output removes it.
        p->marking = false;
    }
}

// Trailing blanks of a piece go.
void append_piece(std::string &out, const console_private_t *p, int y, int x0, int x1)
{
    std::string piece(&cell(p, x0, y), static_cast<size_t>(std::max(0, x1 - x0)));
    while (!piece.empty() && piece.back() == ' ') {
        piece.pop_back();
    }
    out += piece;
}

}  // namespace

void console_set_log_selector(console_log_selector_t selector)
{
    log_selector = selector != nullptr ? selector : select_log_file;
}

std::string console_marked_text(const console_private_t *p)
{
    std::string out;
    if (!p->mark_present) {
        return out;
    }
    // Each row of a block ends with a line break, the last one too. A mark that runs like text has
    // breaks only between its rows.
    if (p->block) {
        for (int y = p->mark_ys; y < p->mark_ye; y++) {
            append_piece(out, p, y, p->mark_xs, p->mark_xe);
            out += "\r\n";
        }
    } else if (p->mark_ye - p->mark_ys <= 1) {
        append_piece(out, p, p->mark_ys, p->mark_xs, p->mark_xe);
    } else {
        append_piece(out, p, p->mark_ys, p->mark_xs, p->xmax);
        out += "\r\n";
        for (int y = p->mark_ys + 1; y < p->mark_ye - 1; y++) {
            append_piece(out, p, y, 0, p->xmax);
            out += "\r\n";
        }
        append_piece(out, p, p->mark_ye - 1, 0, p->mark_xe);
    }
    return out;
}

// ---- The input line ------------------------------------------------------------------------

void console_redraw_input(console_private_t *p)
{
    const int saved_x = p->cursor_x;
    const int saved_y = p->cursor_y;
    if (!p->in_input) {
        p->input_x = p->cursor_x;
        p->input_y = p->cursor_y;
        p->input_len = 0;
    }
    p->cursor_x = p->input_x;
    p->cursor_y = p->input_y;
    clamp_cursor(p);
    // Counts only the scrolls of this redraw. Each moves the picture up a row, so the saved cursor
    // row drops by the same number: 23 becomes 22 after one scroll. console_scroll has adjusted
    // input_y already.
    p->scroll_count = 0;
    // The input need not have a terminator while it is edited, and console_write relies on one.
    std::string text(p->input, static_cast<size_t>(p->input_len));
    console_write(p, text.c_str());
    console_put_char(p, ' ');  // wipes what a longer line left
    p->cursor_x = saved_x;
    p->cursor_y = saved_y - p->scroll_count;
    clamp_cursor(p);
}

void console_set_input_line(console_private_t *p, const char *text)
{
    if (!p->in_input) {
        // Outside a line request there is no input line on the screen: it is emptied.
        p->input_len = 0;
        p->input_pos = 0;
        return;
    }
    const int old_length = p->input_len;
    const int length = static_cast<int>(std::min<size_t>(std::strlen(text), CONSOLE_INPUT_MAX));
    std::memcpy(p->input, text, static_cast<size_t>(length));
    p->input_len = length;
    console_redraw_input(p);
    cursor_to_input(p, length);
    p->input_pos = length;
    if (length < old_length) {
        // Blanks over the rest of the longer line; each scroll they cause has moved the
        // input start up already.
        for (int i = length; i < old_length; i++) {
            // From "hello" to "hi", three blanks are written at offsets 2 to 4, after which the
            // cursor goes back to offset 2.
            console_put_char(p, ' ');
        }
        cursor_to_input(p, length);
    }
}

// ---- Resizing ------------------------------------------------------------------------------

void console_resize(console_private_t *p, int client_width, int client_height)
{
    // Rounded up, so a partly visible column or row counts: 645 pixels at 8 per cell give 81
    // columns.
    int columns = (client_width + p->cell_width - 1) / p->cell_width;
    int rows = (client_height + p->cell_height - 1) / p->cell_height;
    // At least one column, and two rows: one to write in above the last, which stays empty.
    columns = std::max(columns, 1);
    rows = std::max(rows, 2);
    console_hide_cursor(p);
    // Where the input wraps depends on the width, so the line is wiped while the old size still
    // holds and set again once the new one is in place.
    const std::string saved(p->input, static_cast<size_t>(p->input_len));
    console_set_input_line(p, "");
    // The buffer only grows, so narrowing the window keeps the cells beyond its right edge. The
    // extra 40 columns and 20 rows save repeated allocations while the window is dragged larger:
    // from 80 x 25, a size of 81 x 25 gives a buffer of 120 x 45.
    if (p->xmax < columns || p->ymax < rows) {
        const int xmax = std::max(p->xmax + 40, columns);
        const int ymax = std::max(p->ymax + 20, rows);
        std::vector<char> grown(static_cast<size_t>(xmax) * static_cast<size_t>(ymax), ' ');
        for (int y = 0; y < p->ymax; y++) {
            std::memcpy(&grown[static_cast<size_t>(y) * static_cast<size_t>(xmax)],
                        &p->buffer[static_cast<size_t>(y) * static_cast<size_t>(p->xmax)], static_cast<size_t>(p->xmax));
        }
        p->buffer.swap(grown);
        p->xmax = xmax;
        p->ymax = ymax;
    }
    p->console.width = columns;
    p->console.height = rows;
    // The cursor and the input start stay inside the new width.
    p->cursor_x = std::min(p->cursor_x, columns - 1);
    p->input_x = std::min(p->input_x, columns - 1);
    // Shrinking from 25 rows to 10 with the cursor in row 23 scrolls 15 times, to row 8, so the
    // text just above the cursor stays in view. As there are at least two rows, the loop ends at
    // row 0 at the latest.
    while (p->cursor_y >= p->console.height - 1) {
        console_scroll(p);
    }
    if (p->owner != nullptr && p->owner->resized != nullptr) {
        p->owner->resized(&p->console);
    }
    console_set_input_line(p, saved.c_str());
    console_show_cursor(p);
}

// ---- Events --------------------------------------------------------------------------------

void console_window_event(textwin_t *window, const host_event_t *event)
{
    auto *p = static_cast<console_private_t *>(textwin_data(window));
    switch (event->kind) {
    case HOST_EVENT_KEY_DOWN:
        key_down(p, event->code);
        break;
    case HOST_EVENT_CHAR:
        typed(p, static_cast<unsigned char>(event->code));
        break;
    case HOST_EVENT_MOUSE_BUTTON:
        mouse_button(p, event);
        break;
    case HOST_EVENT_MOUSE_MOVE:
        if (p->marking) {
            mark_to(p, event->dx, event->dy);
        }
        break;
    case HOST_EVENT_RESIZE:
        // A resize event carries the client width in value and the height in dy.
        console_resize(p, event->value, event->dy);
        break;
    case HOST_EVENT_CLOSE:
        console_close_window(&p->console);
        return;  // the window is gone
    default:
        break;
    }
    // The handlers change the console's state without drawing it; this one call shows the result.
    console_repaint(p);
}
