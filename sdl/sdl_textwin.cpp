// Text windows drawn with Dear ImGui inside their frame's SDL window: the cells as runs of
// background and text in the fixed-pitch font, the blinking cursor, the scroll bar, the
// popup menu, and the user's dragging, sizing, clicking, wheel and keys turned into the
// text windows' host events (system/host.h). The frame's tool bar is drawn here too.
#include "sdl/sdl_textwin.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input/winkbd.h"
#include "sdl/sdl_host.h"
#include "sdl/sdl_imgui.h"

namespace {

// The state of one text window. The sdl_text_window_* calls write it between frames, draw_window
// applies it to ImGui and reads back what the user changed. The same pointer, cast to
// host_window_t, is the handle callers hold, so a handle goes through of() before it is used.
struct sdl_text_window_t {
    host_window_t *frame;
    std::string title;
    int style;
    // Part of the ImGui window name and of the ID scope. It comes from next_id and stays fixed for
    // the window's life, so ImGui keeps position and focus when the title changes.
    int id;
    int x = 0, y = 0, width = 0, height = 0;  // the outer rectangle in the frame's client area
    bool fixed = false;
    bool placed = true;             // a place to apply at the next frame
    bool focus = false;             // to be made active at the next frame
    // Borrowed: the pointer is kept and the cells are read again at each drawing, so the view must
    // outlive its use here or be replaced through sdl_text_window_set_view.
    const host_text_view_t *view = nullptr;
    // Borrowed as well, and needed until draw_popup finds the popup closed and sets this back to
    // null.
    const host_menu_t *popup = nullptr;
    int popup_x = 0, popup_y = 0;
    bool popup_open = false;        // to be opened at the next frame
    int pressed = 0;                // the button held since it was pressed over the cells
    ImVec2 last_mouse;
    ImGuiWindow *drawn = nullptr;   // ImGui's window of it in the frame last drawn
};

std::vector<sdl_text_window_t *> text_windows;
struct frame_active_t {
    host_window_t *frame;
    sdl_text_window_t *window;
};
std::vector<frame_active_t> actives;  // the active text window of each frame
int next_id = 1;
unsigned int blink_drawn;             // the blink phase drawn last

// Checks a handle by looking for its address in text_windows without dereferencing it, so null, a
// frame's handle or the handle of a destroyed window gives null. The callers rely on this to
// ignore windows that are gone.
sdl_text_window_t *of(host_window_t *window)
{
    auto *w = reinterpret_cast<sdl_text_window_t *>(window);
    return std::find(text_windows.begin(), text_windows.end(), w) != text_windows.end() ? w : nullptr;
}

host_window_t *host_of(sdl_text_window_t *w)
{
    return reinterpret_cast<host_window_t *>(w);
}

sdl_text_window_t *active_of(host_window_t *frame)
{
    for (const frame_active_t &a : actives) {
        if (a.frame == frame) {
            return a.window;
        }
    }
    return nullptr;
}

// Removes the frame's old entry before adding the new one, which keeps at most one entry per
// frame. With w null the frame is left with no active window, and sdl_textwin_key then drops its
// keys.
void set_active(host_window_t *frame, sdl_text_window_t *w)
{
    actives.erase(std::remove_if(actives.begin(), actives.end(), [frame](const frame_active_t &a) { return a.frame == frame; }),
                  actives.end());
    if (w != nullptr) {
        actives.push_back({frame, w});
    }
}

// 0 or 1, changing every 500 ms: at 1250 ticks, 1250 / 500 is 2 and the phase is 0, the one in
// which the cursor shows.
unsigned int blink_phase(void)
{
    return (SDL_GetTicks() / 500) & 1;
}

// Takes 0xRRGGBB and repacks it in ImGui's own channel order, fully opaque; bits above the low 24
// are ignored.
ImU32 colour(uint32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

// Writes one or two bytes, which is enough for characters up to 0x7ff. 0xe9 becomes 0xc3 (0xc0 |
// 3) and 0xa9 (0x80 | 0x29).
void append_utf8(std::string &out, unsigned int c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Queued to run after the frame: an event of a text window.
void queue_event(sdl_text_window_t *w, host_event_kind_t kind, int code, int value, int dx, int dy)
{
    host_window_t *window = host_of(w);
    // The handle is captured rather than the state, and checked again when the action runs: an
    // earlier action of the same frame may have destroyed the window. Delivering at once would let
    // a handler destroy it, or run another frame, while ImGui is still between Begin and End.
    sdl_imgui_queue([window, kind, code, value, dx, dy] {
        if (of(window) == nullptr) {
            return;  // gone meanwhile
        }
        host_event_t e{};
        e.kind = kind;
        e.window = window;
        e.code = code;
        e.value = value;
        e.dx = dx;
        e.dy = dy;
        host_deliver_event(&e);
    });
}

// Draws row by row, in two passes for each row: first the backgrounds, then the text, so that a
// glyph reaching past its cell is not cut by the background of its neighbour. Neighbouring cells
// of one colour are joined into a run to keep the number of draw calls low.
void draw_cells(ImFont *font, const host_text_view_t *v, ImVec2 origin, ImVec2 size, const host_text_metrics_t &m)
{
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 end(origin.x + size.x, origin.y + size.y);
    dl->PushClipRect(origin, end, true);
    // White first, for the parts of the client area that the rows and columns of the view do not
    // cover.
    dl->AddRectFilled(origin, end, IM_COL32(255, 255, 255, 255));
    const float cw = static_cast<float>(m.cell_width), ch = static_cast<float>(m.cell_height);
    for (int row = 0; v->cells != nullptr && row < v->rows; row++) {
        const float y0 = origin.y + static_cast<float>(row) * ch;
        // Rows from here on lie wholly below the client area; one that is partly visible is still
        // drawn and clipped.
        if (y0 >= end.y) {
            break;
        }
        const host_text_cell_t *cells = v->cells + static_cast<size_t>(row) * static_cast<size_t>(v->columns);
        // The inner loop moves c to the first cell of another background. Backgrounds A A B give
        // the runs 0 to 2 and 2 to 3, end excluded. It consumes at least the starting cell, so the
        // loop advances.
        for (int c = 0; c < v->columns;) {
            const int start = c;
            const uint32_t bg = cells[c].bg;
            while (c < v->columns && cells[c].bg == bg) {
                c++;
            }
            dl->AddRectFilled(ImVec2(origin.x + static_cast<float>(start) * cw, y0),
                              ImVec2(origin.x + static_cast<float>(c) * cw, y0 + ch), colour(bg));
        }
        // Runs are split by text colour here, independently of the background runs. The whole run
        // is one AddText from its first cell, so the columns line up only while the font's advance
        // equals cell_width.
        for (int c = 0; c < v->columns;) {
            const int start = c;
            const uint32_t fg = cells[c].fg;
            std::string text;
            bool blank = true;
            while (c < v->columns && cells[c].fg == fg) {
                append_utf8(text, cells[c].ch);
                blank = blank && cells[c].ch == ' ';
                c++;
            }
            // A run of spaces would draw nothing, so it is skipped.
            if (!blank) {
                dl->AddText(font, font->FontSize, ImVec2(origin.x + static_cast<float>(start) * cw, y0), colour(fg),
                            text.c_str(), text.c_str() + text.size());
            }
        }
    }
    // The cursor: a bar across the bottom of its cell, shown every other half second.
    if (v->cursor_divisor > 0 && blink_phase() == 0 && v->cursor_row >= 0 && v->cursor_row < v->rows
        && v->cursor_column >= 0 && v->cursor_column < v->columns) {
        const host_text_cell_t &cell =
            v->cells[static_cast<size_t>(v->cursor_row) * static_cast<size_t>(v->columns) + static_cast<size_t>(v->cursor_column)];
        const float bottom = origin.y + static_cast<float>(v->cursor_row + 1) * ch;
        const float left = origin.x + static_cast<float>(v->cursor_column) * cw;
        // The divisor sets the bar's height as a fraction of the cell: with cells 16 pixels high,
        // 8 gives 2 pixels and 1 fills the cell. It takes the cell's text colour, and a divisor of
        // 0 means no cursor.
        dl->AddRectFilled(ImVec2(left, bottom - std::floor(ch / static_cast<float>(v->cursor_divisor))),
                          ImVec2(left + cw, bottom), colour(cell.fg));
    }
    dl->PopClipRect();
}

// Called inside the text window's Begin and End, because ImGui ties the popup's name to the
// current window. The request is used up in the first frame; after that the popup stays until
// ImGui closes it.
void draw_popup(sdl_text_window_t *w, ImVec2 origin)
{
    if (w->popup_open) {
        // The position must be set before BeginPopup, which uses it up. popup_x and popup_y count
        // from the top-left cell, so the origin is added.
        ImGui::SetNextWindowPos(ImVec2(origin.x + static_cast<float>(w->popup_x), origin.y + static_cast<float>(w->popup_y)));
        ImGui::OpenPopup("##popup");
        w->popup_open = false;
    }
    if (w->popup == nullptr) {
        return;
    }
    // False means that an item was chosen or the popup was dismissed. Dropping the pointer here
    // ends the use of the caller's menu.
    if (!ImGui::BeginPopup("##popup")) {
        w->popup = nullptr;
        return;
    }
    for (int i = 0; i < w->popup->count; i++) {
        const host_menu_item_t &item = w->popup->items[i];
        ImGui::PushID(i);
        if (item.text == nullptr) {
            ImGui::Separator();
        } else if (ImGui::MenuItem(sdl_imgui_label(item.text, nullptr).c_str(), nullptr, item.checked != 0,
                                   item.enabled != 0)) {
            queue_event(w, HOST_EVENT_COMMAND, item.id, 0, 0, 0);
        }
        ImGui::PopID();
    }
    ImGui::EndPopup();
}

// The pointer over the cells: presses, drags and releases, and the wheel.
void mouse(sdl_text_window_t *w, ImVec2 origin, ImVec2 size)
{
    ImGui::SetCursorScreenPos(origin);
    // An invisible button over the cells makes ImGui treat them as an item: a press here does not
    // drag the window, and the item stays active while the button is held, even with the pointer
    // outside.
    ImGui::InvisibleButton("##cells", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const ImGuiIO &io = ImGui::GetIO();
    const ImVec2 at(io.MousePos.x - origin.x, io.MousePos.y - origin.y);
    // Floor, not a cast alone, as a drag can leave the cells to the left or above: -0.5 becomes
    // -1, where a cast would give 0 and name a pixel inside.
    const int px = static_cast<int>(std::floor(at.x)), py = static_cast<int>(std::floor(at.y));
    if (ImGui::IsItemActivated()) {
        w->pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right) ? 2 : 1;
        w->last_mouse = at;
        // The host's button codes are 1 for left and 2 for right; the value is 1 for a press and 0
        // for a release. pressed keeps the code so that the release names the same button.
        queue_event(w, HOST_EVENT_MOUSE_BUTTON, w->pressed, 1, px, py);
    } else if (w->pressed != 0 && ImGui::IsItemActive() && (at.x != w->last_mouse.x || at.y != w->last_mouse.y)) {
        w->last_mouse = at;
        queue_event(w, HOST_EVENT_MOUSE_MOVE, 0, 0, px, py);
    }
    if (w->pressed != 0 && ImGui::IsItemDeactivated()) {
        queue_event(w, HOST_EVENT_MOUSE_BUTTON, w->pressed, 0, px, py);
        w->pressed = 0;
    }
    if ((w->style & HOST_TEXT_SCROLLBAR) && ImGui::IsItemHovered() && io.MouseWheel != 0.0f) {
        // At least one step, so that the small fractions of a touchpad still scroll: 0.2 gives 1
        // and 2.6 gives 3. A separate event is queued for each step, with code 1 for up and 2 for
        // down.
        const int notches = std::max(1, static_cast<int>(std::fabs(io.MouseWheel) + 0.5f));
        for (int i = 0; i < notches; i++) {
            queue_event(w, HOST_EVENT_SCROLL, io.MouseWheel > 0.0f ? 1 : 2, 0, 0, 0);
        }
    }
}

// Builds one window and compares what ImGui made of it with the stored state. Differences are
// stored at once and queued as events, so a change is reported once. The top argument is the
// window row where the frame's client area starts: it is added to y on the way in and subtracted
// on the way out.
void draw_window(sdl_imgui_t *ui, sdl_text_window_t *w, int top)
{
    host_text_metrics_t m;
    sdl_imgui_text_metrics(&m);
    ImGui::PushID(w->id);
    // A fixed window is put back in place in every frame. Another one is placed when the host
    // asked for it or when it appears, and is otherwise left where the user dragged it.
    const ImGuiCond cond = (w->placed || w->fixed) ? ImGuiCond_Always : ImGuiCond_Appearing;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(w->x), static_cast<float>(top + w->y)), cond);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(std::max(w->width, 1)), static_cast<float>(std::max(w->height, 1))),
                             cond);
    if (w->focus) {
        ImGui::SetNextWindowFocus();
        w->focus = false;
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar
                             | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;
    if (w->fixed) {
        flags |= ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize;
    }
    if (!(w->style & HOST_TEXT_SIZABLE)) {
        flags |= ImGuiWindowFlags_NoResize;
    }
    // No padding, so that the cells start at the window's edge, and a minimum of one pixel, so
    // that ImGui's default minimum does not enlarge a small window. Begin reads these values, so
    // they are pushed before it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(255, 255, 255, 255));
    bool open = true;
    // ImGui takes the identity from "###" onwards and shows only the text before it. Two windows
    // may thus share a title, and a new title does not make a new window.
    const std::string label = w->title + "###text" + std::to_string(w->id);
    const bool visible = ImGui::Begin(label.c_str(), (w->style & HOST_TEXT_CLOSE_BOX) ? &open : nullptr, flags);
    w->drawn = ImGui::GetCurrentWindow();
    // Begin has applied the place by now; leaving the flag set would undo the user's next move or
    // resize.
    w->placed = false;
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    if (!w->fixed) {
        const int nx = static_cast<int>(std::lround(pos.x)), ny = static_cast<int>(std::lround(pos.y)) - top;
        const int nw = static_cast<int>(std::lround(size.x)), nh = static_cast<int>(std::lround(size.y));
        if (nx != w->x || ny != w->y) {
            w->x = nx;
            w->y = ny;
            queue_event(w, HOST_EVENT_MOVE, 0, 0, nx, ny);
        }
        if (nw != w->width || nh != w->height) {
            w->width = nw;
            w->height = nh;
            // The width travels in value and the height in dy.
            queue_event(w, HOST_EVENT_RESIZE, 0, nw, 0, nh);
        }
    }
    // Reports a change of focus made by the user. The active window is recorded before the event
    // is queued, so the next frame does not report it again.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && active_of(w->frame) != w) {
        set_active(w->frame, w);
        queue_event(w, HOST_EVENT_ACTIVATE, 0, 1, 0, 0);
    }
    const ImGuiIO &io = ImGui::GetIO();
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)
        && io.MousePos.y < pos.y + static_cast<float>(m.caption_height)) {
        queue_event(w, HOST_EVENT_MAXIMIZE, 0, 0, 0, 0);
    }
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float bar = (w->style & HOST_TEXT_SCROLLBAR) ? static_cast<float>(m.scrollbar_width) : 0.0f;
    // The origin lies below the caption, so its offset comes off the height: a window 200 high at
    // y 100 with its origin at y 119 leaves 181 for the cells.
    const ImVec2 client(size.x - bar, size.y - (origin.y - pos.y));
    // ImGui asserts that an invisible button has a size other than zero, so a window too small for
    // cells gets no contents.
    if (visible && client.x >= 1.0f && client.y >= 1.0f) {
        if (w->view != nullptr) {
            draw_cells(sdl_imgui_mono_font(ui), w->view, origin, client, m);
        }
        mouse(w, origin, client);
        if (bar > 0.0f) {
            const int range = w->view != nullptr ? std::max(1, w->view->scroll_range) : 1;
            // ImGui's vertical slider has its maximum at the top while scroll positions grow
            // downwards, so the value is mirrored. With a range of 100, position 0 gives 100, the
            // top; dragging to 70 reports position 30.
            int value = range - (w->view != nullptr ? w->view->scroll_position : 0);
            ImGui::SetCursorScreenPos(ImVec2(origin.x + client.x, origin.y));
            if (ImGui::VSliderInt("##scroll", ImVec2(bar, client.y), &value, 0, range, "")) {
                queue_event(w, HOST_EVENT_SCROLL, 5, range - value, 0, 0);
            }
        }
        draw_popup(w, origin);
    }
    // ImGui requires End after Begin even when Begin returned false, so it stands outside the
    // visibility test.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (!open) {
        // The close box only asks: the window remains in text_windows and is drawn again until
        // sdl_text_window_destroy is called for it.
        queue_event(w, HOST_EVENT_CLOSE, 0, 0, 0, 0);
    }
    ImGui::PopID();
}

// A tool bar button: its picture (dimmed with the button when it is disabled), else its label.
bool button(const host_toolbar_item_t &b)
{
    if (b.icon == nullptr || b.icon->pixels == nullptr) {
        return ImGui::Button(b.text != nullptr ? b.text : "?");
    }
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The name is the same for all picture buttons, so the caller's PushID is what tells them
    // apart.
    const bool pressed = ImGui::Button("##icon", ImVec2(static_cast<float>(b.icon->width) + 2.0f * pad.x,
                                                        static_cast<float>(b.icon->height) + 2.0f * pad.y));
    const ImVec2 at(ImGui::GetItemRectMin().x + pad.x, ImGui::GetItemRectMin().y + pad.y);
    const float alpha = ImGui::GetStyle().Alpha;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    for (int y = 0; y < b.icon->height; y++) {
        for (int x = 0; x < b.icon->width; x++) {
            const uint32_t p = b.icon->pixels[y * b.icon->width + x];
            // Pixels are 0xAARRGGBB. The draw list does not apply the style's alpha by itself, so
            // it is multiplied in here: 128 at 0.35 gives 44.
            const int a = static_cast<int>(static_cast<float>((p >> 24) & 0xff) * alpha);
            if (a == 0) {
                continue;
            }
            const ImVec2 p0(at.x + static_cast<float>(x), at.y + static_cast<float>(y));
            dl->AddRectFilled(p0, ImVec2(p0.x + 1.0f, p0.y + 1.0f), IM_COL32((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, a));
        }
    }
    return pressed;
}

// Draws the bar as a borderless ImGui window across the frame's width. A click is queued as a
// command event of the frame itself, not of a text window. The pushes and pops inside the loop
// depend on the same item flags and must stay paired.
void draw_toolbar(host_window_t *frame, const host_toolbar_t *toolbar, int top, int height, int width)
{
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(top)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 3));
    // Buttons side by side as on a tool bar: the nineteen pictures fit the frame's width.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(192, 192, 192, 255));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings
                                   | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing
                                   | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##toolbar", nullptr, flags)) {
        bool first = true;
        for (int i = 0; i < toolbar->count; i++) {
            const host_toolbar_item_t &b = toolbar->items[i];
            if (b.id == 0) {
                ImGui::SameLine(0.0f, 6.0f);
                continue;
            }
            if (!first) {
                ImGui::SameLine();
            }
            first = false;
            ImGui::PushID(i);
            if (!b.enabled) {
                ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.35f);
            }
            if (b.checked) {
                ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            }
            const int id = b.id;
            // button() comes first in the condition because it also draws: with the order
            // reversed, a disabled button would be missing from the bar. Its click is discarded by
            // the second test.
            if (button(b) && b.enabled) {
                // The id is captured by value, so the action does not depend on the toolbar's
                // items still being there when it runs.
                sdl_imgui_queue([frame, id] {
                    host_event_t e{};
                    e.kind = HOST_EVENT_COMMAND;
                    e.window = frame;
                    e.code = id;
                    host_deliver_event(&e);
                });
            }
            if (b.tip != nullptr && ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", b.tip);
            }
            if (b.checked) {
                ImGui::PopStyleColor();
            }
            if (!b.enabled) {
                ImGui::PopStyleVar();
            }
            ImGui::PopID();
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);
}

// ImGui brings a window it activates to the front; floating windows stay above the others
// (a click into the console leaves the disassembly window over it), in their own order.
void keep_floating_on_top(host_window_t *frame)
{
    // Stays -1 when the frame has no ordinary window drawn; the floating ones are then left as
    // they are.
    int highest_other = -1;
    std::vector<std::pair<int, ImGuiWindow *>> floating;
    for (sdl_text_window_t *w : text_windows) {
        if (w->frame != frame || w->drawn == nullptr) {
            continue;
        }
        const int index = ImGui::FindWindowDisplayIndex(w->drawn);
        if (w->style & HOST_TEXT_FLOATING) {
            floating.emplace_back(index, w->drawn);
        } else {
            highest_other = std::max(highest_other, index);
        }
    }
    // Display indices grow towards the front, so after sorting the first entry is the rearmost
    // floating window. If even that one is above the highest other window, nothing has to move.
    std::sort(floating.begin(), floating.end());
    if (floating.empty() || floating.front().first > highest_other) {
        return;
    }
    // From the rearmost to the frontmost, each put on top of the one before, which preserves their
    // order: with another window at 5 and floating ones at 3 and 6, the one from 3 is raised first
    // and the one from 6 ends above it.
    for (const auto &f : floating) {
        ImGui::BringWindowToDisplayFront(f.second);
    }
}

}  // namespace

// The new window belongs to text_windows until sdl_text_window_destroy deletes it. It starts with
// no size and no view; sdl_text_window_place and sdl_text_window_set_view supply them. A null
// frame gives null.
host_window_t *sdl_text_window_create(host_window_t *frame, const char *title, int style)
{
    if (frame == nullptr) {
        return nullptr;
    }
    auto *w = new sdl_text_window_t();
    w->frame = frame;
    w->title = title != nullptr ? title : "";
    w->style = style;
    w->id = next_id++;
    text_windows.push_back(w);
    sdl_frame_dirty(frame);
    return host_of(w);
}

host_window_t *sdl_text_window_frame(host_window_t *window)
{
    sdl_text_window_t *w = of(window);
    return w != nullptr ? w->frame : nullptr;
}

bool sdl_text_window_destroy(host_window_t *window)
{
    sdl_text_window_t *w = of(window);
    if (w == nullptr) {
        return false;
    }
    // The entry in actives must go before the object is deleted, or the next key for this frame
    // would be sent through a dangling pointer. Events still queued for the window are dropped by
    // queue_event's check.
    if (active_of(w->frame) == w) {
        set_active(w->frame, nullptr);
    }
    text_windows.erase(std::find(text_windows.begin(), text_windows.end(), w));
    sdl_frame_dirty(w->frame);
    delete w;
    return true;
}

void sdl_text_windows_of_frame_destroy(host_window_t *frame)
{
    // Collected first, because each destroy erases from text_windows and would invalidate the
    // iteration over it.
    std::vector<sdl_text_window_t *> gone;
    for (sdl_text_window_t *w : text_windows) {
        if (w->frame == frame) {
            gone.push_back(w);
        }
    }
    for (sdl_text_window_t *w : gone) {
        sdl_text_window_destroy(host_of(w));
    }
    set_active(frame, nullptr);
}

bool sdl_text_window_set_title(host_window_t *window, const char *title)
{
    sdl_text_window_t *w = of(window);
    if (w == nullptr) {
        return false;
    }
    w->title = title != nullptr ? title : "";
    sdl_frame_dirty(w->frame);
    return true;
}

bool sdl_text_window_activate(host_window_t *window)
{
    sdl_text_window_t *w = of(window);
    if (w == nullptr) {
        return false;
    }
    w->focus = true;
    // Active from now on: the focus the next frame gives it is not reported again.
    set_active(w->frame, w);
    sdl_frame_dirty(w->frame);
    return true;
}

// Coordinates are relative to the frame's client area and take effect in the next frame. They are
// stored as the known place, so no MOVE or RESIZE follows unless ImGui settles on something else,
// as with a size below one pixel.
void sdl_text_window_place(host_window_t *window, int x, int y, int width, int height, int fixed)
{
    if (sdl_text_window_t *w = of(window)) {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
        w->fixed = fixed != 0;
        w->placed = true;
        sdl_frame_dirty(w->frame);
    }
}

void sdl_text_window_set_view(host_window_t *window, const host_text_view_t *view)
{
    if (sdl_text_window_t *w = of(window)) {
        w->view = view;
        sdl_frame_dirty(w->frame);
    }
}

// Only records the request; draw_popup opens the menu in the next frame. A null menu withdraws one
// that is pending or shown.
void sdl_text_window_popup(host_window_t *window, const host_menu_t *menu, int x, int y)
{
    if (sdl_text_window_t *w = of(window)) {
        w->popup = menu;
        w->popup_x = x;
        w->popup_y = y;
        w->popup_open = menu != nullptr;
        sdl_frame_dirty(w->frame);
    }
}

void sdl_text_metrics(host_text_metrics_t *metrics)
{
    sdl_imgui_text_metrics(metrics);
}

void sdl_textwin_draw(sdl_imgui_t *ui, host_window_t *frame, const host_toolbar_t *toolbar, int top,
                      int toolbar_height, int width, int height)
{
    (void)height;
    if (toolbar != nullptr) {
        // The tool bar takes the strip directly above top, where the text windows' area begins.
        draw_toolbar(frame, toolbar, top - toolbar_height, toolbar_height, width);
    }
    // A copy: a window may go while the frame is drawn (its events run later, but be safe).
    const std::vector<sdl_text_window_t *> list = text_windows;
    for (sdl_text_window_t *w : list) {
        if (w->frame == frame) {
            draw_window(ui, w, top);
        }
    }
    // After all windows are drawn, since it needs the ImGui windows that draw_window stored and
    // the order that this frame's clicks produced.
    keep_floating_on_top(frame);
    // Remembered for sdl_textwin_due, which asks for another frame once the phase differs.
    blink_drawn = blink_phase();
}

// Hands a keyboard event to the frame's active text window, at once rather than through the queue.
// Printable characters come from SDL's text events; a key press gives KEY_DOWN and, for the keys
// that type a control character, a CHAR after it.
void sdl_textwin_key(host_window_t *frame, const SDL_Event &event)
{
    sdl_text_window_t *w = active_of(frame);
    if (w == nullptr) {
        return;
    }
    host_event_t e{};
    e.window = host_of(w);
    if (event.type == SDL_TEXTINPUT) {
        if (SDL_GetModState() & KMOD_CTRL) {
            return;  // Ctrl with a letter comes as its control character below
        }
        // UTF-8 to Latin-1; what Latin-1 lacks is dropped.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(event.text.text);
        while (*p != 0) {
            unsigned int c = *p++;
            // A two-byte sequence: 0xc3 0xa9 gives (3 << 6) | 0x29 = 0xe9. Results above 255, such
            // as 0x153 from 0xc5 0x93, fail the range test below.
            if (c >= 0xc0 && c < 0xe0 && (*p & 0xc0) == 0x80) {
                c = ((c & 0x1f) << 6) | (*p++ & 0x3f);
            } else if (c >= 0x80) {
                // Skips the rest of a longer sequence, so that its continuation bytes are not
                // taken for characters of their own.
                while ((*p & 0xc0) == 0x80) {
                    p++;
                }
                continue;
            }
            if (c >= 32 && c < 256) {
                e.kind = HOST_EVENT_CHAR;
                e.code = static_cast<int>(c);
                host_deliver_event(&e);
            }
        }
        return;
    }
    if (event.type != SDL_KEYDOWN) {
        return;
    }
    e.kind = HOST_EVENT_KEY_DOWN;
    // SDL's scancodes follow the USB HID usage numbers, so they can be passed on without a table.
    // They name the key's position, while the control characters below go by the layout's symbol.
    e.code = winkbd_keynum_from_usage(event.key.keysym.scancode);
    e.value = 1;
    e.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    e.ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    e.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    host_deliver_event(&e);
    if (of(host_of(w)) == nullptr) {
        return;  // the key closed it
    }
    // The keys that type control characters.
    int c = 0;
    const SDL_Keycode sym = event.key.keysym.sym;
    if (sym == SDLK_BACKSPACE) {
        c = 8;
    } else if (sym == SDLK_TAB) {
        c = 9;
    } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        c = 13;
    } else if (sym == SDLK_ESCAPE) {
        c = 27;
    } else if (e.ctrl && !e.alt && sym >= SDLK_a && sym <= SDLK_z) {
        // Ctrl+A to Ctrl+Z give 1 to 26, so Ctrl+C is 3. With Alt held as well, no control
        // character is made.
        c = static_cast<int>(sym - SDLK_a) + 1;
    }
    if (c != 0) {
        host_event_t ch{};
        ch.kind = HOST_EVENT_CHAR;
        ch.window = host_of(w);
        ch.code = c;
        host_deliver_event(&ch);
    }
}

// Tells whether a frame must be drawn without any input: a place, focus or popup request is
// pending, or a cursor has to change its blink state. Windows without a cursor cause no frames for
// blinking.
bool sdl_textwin_due(host_window_t *frame)
{
    const unsigned int phase = blink_phase();
    for (const sdl_text_window_t *w : text_windows) {
        if (w->frame != frame) {
            continue;
        }
        if (w->placed || w->focus || w->popup_open) {
            return true;
        }
        if (phase != blink_drawn && w->view != nullptr && w->view->cursor_divisor > 0) {
            return true;
        }
    }
    return false;
}

// True from a press over the cells until its release, including while the pointer is dragged
// outside the window.
bool sdl_textwin_busy(host_window_t *frame)
{
    for (const sdl_text_window_t *w : text_windows) {
        if (w->frame == frame && w->pressed != 0) {
            return true;
        }
    }
    return false;
}
