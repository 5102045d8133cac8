// Text windows in a frame: their places and show states, the client-area children's
// maximising, minimising, cascading and tiling, the stacking order with the active window,
// the grids of cells, and the host events handed on to each window's owner.
#include "ui/textwin.h"

#include <algorithm>

namespace {

// A host's smallest window, as a Windows frame has it: room for a caption's buttons.
const int MIN_WIDTH = 112;
// The width of a minimised window's caption along the bottom of the client area.
const int ICON_WIDTH = 160;

}  // namespace

struct textwin_t {
    host_window_t *frame;
    host_window_t *host;
    std::string title;
    int style;
    bool mdi;
    textwin_handler_t handler;
    void *data;
    textwin_placement_t place;       // the show state and the normal rectangle
    int min_extra_width, min_extra_height;
    int client_width, client_height; // as the owner was told last
    std::vector<host_text_cell_t> cells;
    host_text_view_t view;
};

namespace {

std::vector<textwin_t *> stack;      // every text window, the top of each frame's first
host_text_metrics_t metrics;

std::vector<textwin_t *> of_frame(host_window_t *frame, bool mdi_only)
{
    std::vector<textwin_t *> list;
    for (textwin_t *w : stack) {
        if (w->frame == frame && (!mdi_only || w->mdi)) {
            list.push_back(w);
        }
    }
    return list;
}

void frame_size(host_window_t *frame, int *width, int *height)
{
    if (host_window_client_size(frame, width, height) != 0) {
        *width = 0;
        *height = 0;
    }
}

int icon_height(void)
{
    const host_text_metrics_t &m = textwin_metrics();
    return m.caption_height + 2 * m.border;
}

// The rectangle a window has now.
void actual_rect(const textwin_t *w, int *x, int *y, int *width, int *height)
{
    int fw = 0, fh = 0;
    frame_size(w->frame, &fw, &fh);
    if (w->place.show == HOST_SHOW_MAXIMIZED) {
        *x = 0;
        *y = 0;
        *width = fw;
        *height = fh;
        return;
    }
    if (w->place.show == HOST_SHOW_MINIMIZED) {
        // Along the bottom, in the order the windows were made.
        int slot = 0;
        for (const textwin_t *other : stack) {
            if (other->frame == w->frame && other->place.show == HOST_SHOW_MINIMIZED && other < w) {
                slot++;
            }
        }
        const int per_row = std::max(1, fw / ICON_WIDTH);
        *x = (slot % per_row) * ICON_WIDTH;
        *y = fh - (slot / per_row + 1) * icon_height();
        *width = ICON_WIDTH;
        *height = icon_height();
        return;
    }
    *x = w->place.x;
    *y = w->place.y;
    *width = w->place.width;
    *height = w->place.height;
}

void tell_owner(textwin_t *w, host_event_kind_t kind, int value, int dy)
{
    host_event_t e{};
    e.kind = kind;
    e.window = w->host;
    e.value = value;
    e.dy = dy;
    w->handler(w, &e);
}

// Places the host window where the window is now and tells the owner a new client size.
void apply(textwin_t *w)
{
    int x, y, width, height;
    actual_rect(w, &x, &y, &width, &height);
    host_text_window_place(w->host, x, y, width, height, w->place.show != HOST_SHOW_NORMAL);
    if (w->place.show == HOST_SHOW_MINIMIZED) {
        return;
    }
    int cw = 0, ch = 0;
    textwin_client_size(w, &cw, &ch);
    if (cw != w->client_width || ch != w->client_height) {
        w->client_width = cw;
        w->client_height = ch;
        tell_owner(w, HOST_EVENT_RESIZE, cw, ch);
    }
}

// The others of the frame follow a window that became (or stopped being) minimised.
void apply_minimised(host_window_t *frame)
{
    for (textwin_t *w : of_frame(frame, false)) {
        if (w->place.show == HOST_SHOW_MINIMIZED) {
            apply(w);
        }
    }
}

struct frame_active_t {
    host_window_t *frame;
    textwin_t *window;
};
std::vector<frame_active_t> actives;   // the active text window of each frame that has one

textwin_t *active_of(host_window_t *frame)
{
    for (const frame_active_t &a : actives) {
        if (a.frame == frame) {
            return a.window;
        }
    }
    return nullptr;
}

void set_active(host_window_t *frame, textwin_t *window)
{
    actives.erase(std::remove_if(actives.begin(), actives.end(), [frame](const frame_active_t &a) { return a.frame == frame; }),
                  actives.end());
    if (window != nullptr) {
        actives.push_back({frame, window});
    }
}

// On top of the stack: a floating window above all others, a child of the client area above
// the other children but below the floating windows, as owned tool windows lie above an MDI
// client's children.
void push_on_top(textwin_t *w)
{
    auto at = stack.begin();
    if (w->mdi) {
        at = std::find_if(stack.begin(), stack.end(), [](const textwin_t *o) { return o->mdi; });
    }
    stack.insert(at, w);
}

// To the top of the stack and active; the owner of the window active before is told that
// it no longer is.
void make_active(textwin_t *w)
{
    textwin_t *previous = active_of(w->frame);
    stack.erase(std::find(stack.begin(), stack.end(), w));
    push_on_top(w);
    if (previous == w) {
        return;
    }
    set_active(w->frame, w);
    if (previous != nullptr) {
        tell_owner(previous, HOST_EVENT_ACTIVATE, 0, 0);
    }
    tell_owner(w, HOST_EVENT_ACTIVATE, 1, 0);
}

}  // namespace

textwin_t *textwin_create(host_window_t *frame, const char *title, int style, bool mdi_child,
                          textwin_handler_t handler, void *data)
{
    host_window_t *host = host_text_window_create(frame, title, mdi_child ? style : style | HOST_TEXT_FLOATING);
    if (host == nullptr) {
        return nullptr;
    }
    auto *w = new textwin_t{};
    w->frame = frame;
    w->host = host;
    w->title = title != nullptr ? title : "";
    w->style = style;
    w->mdi = mdi_child;
    w->handler = handler;
    w->data = data;
    w->place = textwin_placement_t{HOST_SHOW_NORMAL, 0, 0, 0, 0};
    w->view = host_text_view_t{};
    // A new window lies on top (of its kind); it becomes the active one when it is activated.
    push_on_top(w);
    return w;
}

void textwin_destroy(textwin_t *window)
{
    auto it = std::find(stack.begin(), stack.end(), window);
    if (it == stack.end()) {
        return;
    }
    stack.erase(it);
    const bool was_active = active_of(window->frame) == window;
    if (was_active) {
        set_active(window->frame, nullptr);
    }
    host_window_t *frame = window->frame;
    const bool minimised = window->place.show == HOST_SHOW_MINIMIZED;
    host_window_destroy(window->host);
    delete window;
    if (minimised) {
        apply_minimised(frame);
    }
    // The active window gone, the topmost child of the client area is active (and gets the
    // keys), as when the frame takes the activation back.
    if (was_active) {
        auto next = std::find_if(stack.begin(), stack.end(), [frame](const textwin_t *w) { return w->frame == frame && w->mdi; });
        if (next != stack.end()) {
            textwin_activate(*next);
        }
    }
}

void *textwin_data(const textwin_t *window)
{
    return window->data;
}

host_window_t *textwin_host(const textwin_t *window)
{
    return window->host;
}

host_window_t *textwin_frame(const textwin_t *window)
{
    return window->frame;
}

bool textwin_is_mdi_child(const textwin_t *window)
{
    return window->mdi;
}

textwin_t *textwin_of(host_window_t *host)
{
    for (textwin_t *w : stack) {
        if (w->host == host) {
            return w;
        }
    }
    return nullptr;
}

const std::string &textwin_title(const textwin_t *window)
{
    return window->title;
}

void textwin_set_title(textwin_t *window, const char *title)
{
    window->title = title != nullptr ? title : "";
    host_window_set_title(window->host, window->title.c_str());
}

// ---- Places ------------------------------------------------------------------------------

const host_text_metrics_t &textwin_metrics(void)
{
    host_text_metrics(&metrics);
    return metrics;
}

void textwin_get_placement(const textwin_t *window, textwin_placement_t *placement)
{
    *placement = window->place;
}

void textwin_set_placement(textwin_t *window, const textwin_placement_t *placement)
{
    const bool was_minimised = window->place.show == HOST_SHOW_MINIMIZED;
    window->place = *placement;
    if (window->place.show != HOST_SHOW_MAXIMIZED && window->place.show != HOST_SHOW_MINIMIZED) {
        window->place.show = HOST_SHOW_NORMAL;
    }
    if (!window->mdi && window->place.show == HOST_SHOW_MAXIMIZED) {
        window->place.show = HOST_SHOW_NORMAL;  // only the client area's children fill it
    }
    window->place.width = std::max(window->place.width, 0);
    window->place.height = std::max(window->place.height, 0);
    apply(window);
    if (was_minimised != (window->place.show == HOST_SHOW_MINIMIZED)) {
        apply_minimised(window->frame);
    }
}

void textwin_show_state(textwin_t *window, int show)
{
    textwin_placement_t p = window->place;
    p.show = show;
    textwin_set_placement(window, &p);
}

int textwin_get_show(const textwin_t *window)
{
    return window->place.show;
}

void textwin_client_size(const textwin_t *window, int *width, int *height)
{
    if (window->place.show == HOST_SHOW_MINIMIZED) {
        *width = 0;
        *height = 0;
        return;
    }
    int x, y, outer_width, outer_height;
    actual_rect(window, &x, &y, &outer_width, &outer_height);
    const host_text_metrics_t &m = textwin_metrics();
    const int bar = (window->style & HOST_TEXT_SCROLLBAR) ? m.scrollbar_width : 0;
    *width = std::max(0, outer_width - 2 * m.border - bar);
    *height = std::max(0, outer_height - m.caption_height - 2 * m.border);
}

void textwin_outer_of_client(int style, int width, int height, int *outer_width, int *outer_height)
{
    const host_text_metrics_t &m = textwin_metrics();
    const int bar = (style & HOST_TEXT_SCROLLBAR) ? m.scrollbar_width : 0;
    *outer_width = width + 2 * m.border + bar;
    *outer_height = height + m.caption_height + 2 * m.border;
}

void textwin_set_client_size(textwin_t *window, int width, int height)
{
    textwin_placement_t p = window->place;
    int x, y, w, h;
    actual_rect(window, &x, &y, &w, &h);
    p.show = HOST_SHOW_NORMAL;
    p.x = x;
    p.y = y;
    textwin_outer_of_client(window->style, width, height, &p.width, &p.height);
    textwin_set_placement(window, &p);
}

void textwin_set_min_extra(textwin_t *window, int width, int height)
{
    window->min_extra_width = width;
    window->min_extra_height = height;
}

void textwin_min_size(const textwin_t *window, int *width, int *height)
{
    *width = MIN_WIDTH + window->min_extra_width;
    *height = icon_height() + window->min_extra_height;
}

// ---- Cells ---------------------------------------------------------------------------------

host_text_cell_t *textwin_cells(textwin_t *window, int columns, int rows)
{
    columns = std::max(0, columns);
    rows = std::max(0, rows);
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    if (window->view.columns != columns || window->view.rows != rows || window->cells.size() != count) {
        window->cells.assign(count, host_text_cell_t{' ', 0x000000, 0xffffff});
        window->view.columns = columns;
        window->view.rows = rows;
    }
    window->view.cells = window->cells.data();
    return window->cells.data();
}

host_text_view_t *textwin_view(textwin_t *window)
{
    return &window->view;
}

void textwin_publish(textwin_t *window)
{
    window->view.cells = window->cells.data();
    host_text_window_set_view(window->host, &window->view);
}

// ---- The frame's windows -----------------------------------------------------------------

std::vector<textwin_t *> textwin_list(host_window_t *frame)
{
    return of_frame(frame, false);
}

textwin_t *textwin_active(host_window_t *frame)
{
    return active_of(frame);
}

void textwin_activate(textwin_t *window)
{
    host_window_activate(window->host);
    make_active(window);
}

namespace {

bool sizable(const textwin_t *w)
{
    return (w->style & HOST_TEXT_SIZABLE) != 0;
}

// The frame's windows that are not minimised, from the bottom of the stack up: the client
// area's children first, the floating windows above them.
std::vector<textwin_t *> shown_bottom_up(host_window_t *frame)
{
    std::vector<textwin_t *> list;
    for (textwin_t *w : of_frame(frame, false)) {
        if (w->place.show != HOST_SHOW_MINIMIZED) {
            list.push_back(w);
        }
    }
    std::reverse(list.begin(), list.end());
    return list;
}

bool any_minimised(host_window_t *frame)
{
    for (textwin_t *w : of_frame(frame, false)) {
        if (w->place.show == HOST_SHOW_MINIMIZED) {
            return true;
        }
    }
    return false;
}

bool overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh)
{
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

}  // namespace

// Every window that is not minimised, the floating ones too, from the bottom of the stack up,
// each a caption's height right of and below the one before; the active one ends at the front.
// A window the user cannot size keeps its size (moved no further in than it fits); the others
// get three quarters of the area.
void textwin_cascade(host_window_t *frame)
{
    int fw = 0, fh = 0;
    frame_size(frame, &fw, &fh);
    const std::vector<textwin_t *> list = shown_bottom_up(frame);
    const int step = icon_height();
    const int width = fw * 3 / 4;
    const int height = fh * 3 / 4;
    const int room = std::max(1, (fh - height) / std::max(1, step) + 1);
    for (size_t k = 0; k < list.size(); k++) {
        const int offset = static_cast<int>(k % static_cast<size_t>(room)) * step;
        textwin_placement_t p{HOST_SHOW_NORMAL, offset, offset, width, height};
        if (!sizable(list[k])) {
            // At its size, as far in as the area lets it lie whole.
            p.width = list[k]->place.width;
            p.height = list[k]->place.height;
            p.x = std::max(0, std::min(offset, fw - p.width));
            p.y = std::max(0, std::min(offset, fh - p.height));
        }
        textwin_set_placement(list[k], &p);
    }
}

// Every window that is not minimised, the floating ones too. The windows the user cannot size
// keep their size and lie in a strip along the top, side by side (a row more when the area is
// too narrow); the others share the area below the strip, one above the other (horizontally)
// or side by side, the client area's children first. The row of minimised captions stays free.
void textwin_tile(host_window_t *frame, bool horizontally)
{
    int fw = 0, fh = 0;
    frame_size(frame, &fw, &fh);
    const std::vector<textwin_t *> bottom_up = shown_bottom_up(frame);
    if (bottom_up.empty()) {
        return;
    }
    if (any_minimised(frame)) {
        fh -= icon_height();
    }
    std::vector<textwin_t *> fixed;
    std::vector<textwin_t *> shared;
    for (textwin_t *w : bottom_up) {
        (sizable(w) ? shared : fixed).push_back(w);
    }
    // The strip: the oldest at the left.
    int x = 0, y = 0, row_height = 0;
    for (textwin_t *w : fixed) {
        if (x > 0 && x + w->place.width > fw) {
            x = 0;
            y += row_height;
            row_height = 0;
        }
        textwin_placement_t p{HOST_SHOW_NORMAL, x, y, w->place.width, w->place.height};
        textwin_set_placement(w, &p);
        x += w->place.width;
        row_height = std::max(row_height, w->place.height);
    }
    const int top = y + row_height;
    const int height = std::max(fh - top, icon_height());
    const int n = static_cast<int>(shared.size());
    for (int k = 0; k < n; k++) {
        textwin_placement_t p{HOST_SHOW_NORMAL, 0, top, fw, height};
        if (horizontally) {
            p.y = top + k * height / n;
            p.height = top + (k + 1) * height / n - p.y;
        } else {
            p.x = k * fw / n;
            p.width = (k + 1) * fw / n - p.x;
        }
        textwin_set_placement(shared[static_cast<size_t>(k)], &p);
    }
}

bool textwin_place_free(textwin_t *window)
{
    int fw = 0, fh = 0;
    frame_size(window->frame, &fw, &fh);
    const int width = window->place.width, height = window->place.height;
    std::vector<std::pair<int, int>> spots = {{0, 0}};
    std::vector<textwin_t *> others;
    for (textwin_t *w : shown_bottom_up(window->frame)) {
        if (w == window) {
            continue;
        }
        others.push_back(w);
        int x, y, ow, oh;
        actual_rect(w, &x, &y, &ow, &oh);
        spots.push_back({x + ow, y});
        spots.push_back({x, y + oh});
        spots.push_back({x + ow, 0});
        spots.push_back({0, y + oh});
    }
    for (const auto &[sx, sy] : spots) {
        if (sx < 0 || sy < 0 || sx + width > fw || sy + height > fh) {
            continue;
        }
        bool free = true;
        for (textwin_t *w : others) {
            int x, y, ow, oh;
            actual_rect(w, &x, &y, &ow, &oh);
            free = free && !overlap(sx, sy, width, height, x, y, ow, oh);
        }
        if (free) {
            textwin_placement_t p{HOST_SHOW_NORMAL, sx, sy, width, height};
            textwin_set_placement(window, &p);
            return true;
        }
    }
    return false;
}

void textwin_arrange_icons(host_window_t *frame)
{
    apply_minimised(frame);
}

void textwin_frame_resized(host_window_t *frame)
{
    for (textwin_t *w : of_frame(frame, false)) {
        if (w->place.show != HOST_SHOW_NORMAL) {
            apply(w);
        }
    }
}

int textwin_handle_event(const host_event_t *event)
{
    textwin_t *w = textwin_of(event->window);
    if (w == nullptr) {
        return 0;
    }
    switch (event->kind) {
    case HOST_EVENT_MOVE:
        if (w->place.show == HOST_SHOW_NORMAL) {
            w->place.x = event->dx;
            w->place.y = event->dy;
        } else {
            apply(w);  // a fixed window goes back where it belongs
        }
        break;
    case HOST_EVENT_RESIZE:
        if (w->place.show == HOST_SHOW_NORMAL) {
            // The user can make it no smaller than its smallest size.
            int min_width = 0, min_height = 0;
            textwin_min_size(w, &min_width, &min_height);
            textwin_placement_t p = w->place;
            p.width = std::max(event->value, min_width);
            p.height = std::max(event->dy, min_height);
            textwin_set_placement(w, &p);  // the host shows it at the size kept
        } else {
            apply(w);
        }
        break;
    case HOST_EVENT_MAXIMIZE:
        if (w->place.show == HOST_SHOW_MINIMIZED) {
            textwin_show_state(w, HOST_SHOW_NORMAL);
        } else if (w->mdi) {
            textwin_show_state(w, w->place.show == HOST_SHOW_MAXIMIZED ? HOST_SHOW_NORMAL : HOST_SHOW_MAXIMIZED);
        }
        break;
    case HOST_EVENT_ACTIVATE:
        // The host reports the window that became active; the one active before is told
        // here that it no longer is.
        if (event->value) {
            make_active(w);
        }
        break;
    default:
        w->handler(w, event);
        break;
    }
    return 1;
}
